#pragma once

#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

// One video device as the system lists it.
struct VideoDeviceInfo {
    QString path;               // the device node, "/dev/videoN"
    QString name;               // its card label
    bool acceptsOutput = false; // it takes pictures written to it (video output)
};

// Picture layouts that a video output accepts, always at one size.
enum class VideoOutputFormat { Yuv420Planar, Bgr24 };

// A device opened for video output. Closed when destroyed.
class VideoOutputSink
{
public:
    virtual ~VideoOutputSink();
    // Sets the pictures' layout and size; false when the device refuses it.
    virtual bool setFormat(VideoOutputFormat format, int width, int height) = 0;
    // Hands the device one whole picture; false when it took none of it.
    virtual bool writePicture(const void *bytes, std::size_t size) = 0;
};

// The video devices of the system (video4linux). The Linux back end reads
// /sys/class/video4linux/video* in number order and asks each node what it
// can do; tests put a fake in place.
class VideoOutputDevices
{
public:
    virtual ~VideoOutputDevices();
    // False when the system has no video device class at all.
    virtual bool listDevices(std::vector<VideoDeviceInfo> *devices) = 0;
    // The device of exactly this node, opened for output; null when it
    // cannot be opened.
    virtual std::unique_ptr<VideoOutputSink> open(const QString &path) = 0;

    // The layer in use: the video4linux one unless a test set another.
    static VideoOutputDevices &instance();
    static void setInstance(VideoOutputDevices *devices);
};

// The video4linux back end over a sysfs class folder (the system's by
// default, another for tests of the listing).
class V4l2VideoOutputDevices : public VideoOutputDevices
{
public:
    explicit V4l2VideoOutputDevices(QString classFolder = QStringLiteral("/sys/class/video4linux"),
                                    QString deviceFolder = QStringLiteral("/dev"));
    bool listDevices(std::vector<VideoDeviceInfo> *devices) override;
    std::unique_ptr<VideoOutputSink> open(const QString &path) override;

private:
    const QString m_classFolder;
    const QString m_deviceFolder;
};
