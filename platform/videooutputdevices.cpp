/*
 * Finds video4linux devices through a class folder and sends raw pictures to them. listDevices
 * takes the names from that folder and opens each matching node briefly to ask what it can do;
 * open gives a sink with a descriptor of its own, on which setFormat describes the pictures before
 * writePicture sends them. Callers come in through instance(), where a back end put in by
 * setInstance goes before the built-in one.
 */
#include "platform/videooutputdevices.h"

#include "platform/posixhandles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <linux/videodev2.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace
{

// Borrowed: nothing here deletes it, so whoever sets it keeps it alive while it is in use. Null
// means the built-in back end.
std::atomic<VideoOutputDevices *> s_instance{nullptr};

int retryIoctl(int fd, unsigned long request, void *argument)
{
    int result = 0;
    do {
        result = ::ioctl(fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result;
}

// A node that cannot be opened for both reading and writing counts as taking no output, so a
// missing permission looks the same as a missing ability.
bool acceptsVideoOutput(const QString &node)
{
    const UniqueFd fd(::open(QFile::encodeName(node).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    v4l2_capability capability{};
    if (!fd || retryIoctl(fd.get(), VIDIOC_QUERYCAP, &capability) != 0) {
        return false;
    }
    // `capabilities` covers the whole physical device, `device_caps` this node alone. Without the
    // choice, a capture node whose device also has an output node would pass for an output; the
    // flag tells that the driver filled in `device_caps`.
    const __u32 caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps
                                                                        : capability.capabilities;
    return (caps & V4L2_CAP_VIDEO_OUTPUT) != 0;
}

class V4l2Sink : public VideoOutputSink
{
public:
    explicit V4l2Sink(UniqueFd fd) : m_fd(std::move(fd)) {}

    bool setFormat(VideoOutputFormat format, int width, int height) override
    {
        v4l2_format wanted{};
        wanted.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
        wanted.fmt.pix.width = __u32(width);
        wanted.fmt.pix.height = __u32(height);
        wanted.fmt.pix.field = V4L2_FIELD_NONE;
        wanted.fmt.pix.colorspace = V4L2_COLORSPACE_SRGB;
        if (format == VideoOutputFormat::Yuv420Planar) {
            wanted.fmt.pix.pixelformat = V4L2_PIX_FMT_YUV420;
            // The stride of the brightness plane alone; the two colour planes add half its size
            // again. At 1280x720 that is 1280 bytes a line and 1382400 in all, against 3840 and
            // 2764800 for BGR24.
            wanted.fmt.pix.bytesperline = __u32(width);
            wanted.fmt.pix.sizeimage = __u32(width * height * 3 / 2);
        } else {
            wanted.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
            wanted.fmt.pix.bytesperline = __u32(width * 3);
            wanted.fmt.pix.sizeimage = __u32(width * height * 3);
        }
        return retryIoctl(m_fd.get(), VIDIOC_S_FMT, &wanted) == 0;
    }

    bool writePicture(const void *bytes, std::size_t size) override
    {
        ssize_t written = 0;
        do {
            written = ::write(m_fd.get(), bytes, size);
        } while (written < 0 && errno == EINTR);
        return written > 0;
    }

private:
    const UniqueFd m_fd;
};

} // namespace

VideoOutputSink::~VideoOutputSink() = default;
VideoOutputDevices::~VideoOutputDevices() = default;

VideoOutputDevices &VideoOutputDevices::instance()
{
    if (VideoOutputDevices *set = s_instance.load()) {
        return *set;
    }
    // Built on the first call that finds no other back end set; C++ lets only one thread build it.
    static V4l2VideoOutputDevices system;
    return system;
}

void VideoOutputDevices::setInstance(VideoOutputDevices *devices)
{
    s_instance.store(devices);
}

V4l2VideoOutputDevices::V4l2VideoOutputDevices(QString classFolder, QString deviceFolder)
    : m_classFolder(std::move(classFolder)), m_deviceFolder(std::move(deviceFolder))
{
}

bool V4l2VideoOutputDevices::listDevices(std::vector<VideoDeviceInfo> *devices)
{
    devices->clear();
    const QDir folder(m_classFolder);
    if (!folder.exists()) {
        return false;
    }
    static const QRegularExpression videoName(QStringLiteral("^video(\\d+)$"));
    // Sorted by number, video2 comes before video10; sorting by name would turn them round.
    std::vector<std::pair<qulonglong, QString>> numbered;
    for (const QString &entry :
         folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QRegularExpressionMatch match = videoName.match(entry);
        bool ok = false;
        const qulonglong number = match.hasMatch() ? match.captured(1).toULongLong(&ok) : 0;
        // False also for digits too large for 64 bits, so such an entry is left out.
        if (ok) {
            numbered.emplace_back(number, entry);
        }
    }
    std::sort(numbered.begin(), numbered.end());
    for (const auto &device : numbered) {
        QFile nameFile(folder.filePath(device.second + QStringLiteral("/name")));
        QString name;
        // An unreadable label leaves the name empty; the device is listed all the same.
        if (nameFile.open(QIODevice::ReadOnly)) {
            name = QString::fromUtf8(nameFile.read(256)).trimmed();
        }
        VideoDeviceInfo info;
        info.path = m_deviceFolder + QLatin1Char('/') + device.second;
        info.name = name;
        info.acceptsOutput = acceptsVideoOutput(info.path);
        devices->push_back(info);
    }
    return true;
}

std::unique_ptr<VideoOutputSink> V4l2VideoOutputDevices::open(const QString &path)
{
    UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC));
    if (!fd) {
        return nullptr;
    }
    return std::make_unique<V4l2Sink>(std::move(fd));
}
