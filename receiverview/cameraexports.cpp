/*
 * Offers C functions that list video output devices, open one and write 1280x720 pictures to it.
 * They share one static CameraState without a lock, so calls must not overlap. CameraInit fills
 * the device list and allocates the transfer buffer, SetDevice opens a sink, and SetBuffer needs
 * both. SetDevice lists the devices afresh and goes by path, so it does not depend on the indexes
 * of the earlier listing.
 */
#include "receiverview/cameraexports.h"

#include "core/loghub.h"
#include "platform/videooutputdevices.h"

#include <QByteArray>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#define KIVRUN_EXPORT __attribute__((visibility("default")))

namespace
{

constexpr int kMaxDevices = 32;
constexpr int kMaxPathBytes = 1023;
constexpr int kMaxNameBytes = 255;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kRowBytes = kWidth * 3;
// 4:2:0 takes 1.5 bytes a pixel, 1382400 in all. The transfer buffer is sized for 3 bytes a pixel,
// 2764800, and so holds either layout.
constexpr std::size_t kYuvBytes = std::size_t(kWidth) * kHeight * 3 / 2;
constexpr std::size_t kTransferBytes = std::size_t(kWidth) * kHeight * 3;

struct ListedDevice {
    QByteArray path;
    QByteArray name;
    bool acceptsOutput = false;
};

struct ActiveDevice {
    std::unique_ptr<VideoOutputSink> sink;
    int formatFlag = 1; // the layout the device was last set to (non-zero: YUV)
};

struct CameraState {
    // The size of devices after a successful listing, -1 after a failed or empty one.
    int count = 0;
    std::vector<ListedDevice> devices;
    std::unique_ptr<ActiveDevice> active;
    std::unique_ptr<unsigned char[]> transfer;
};

CameraState &state()
{
    static CameraState camera;
    return camera;
}

void say(const char *text)
{
    LOG_WARN() << text;
}

// The limit counts UTF-8 bytes, not characters.
QByteArray cut(const QString &text, int maxBytes)
{
    QByteArray bytes = text.toUtf8();
    bytes.truncate(maxBytes);
    return bytes;
}

// Copies the field chosen by the member pointer, cut to fit with its terminator: "/dev/video0" in
// an 8-byte buffer becomes "/dev/vi". A valid index returns 1 even when the text was cut, or when
// it is empty or there is no buffer and nothing is written.
int copyText(int index, char *buffer, int bufferSize, QByteArray ListedDevice::*field)
{
    const CameraState &camera = state();
    if (index < 0 || index >= camera.count || index >= int(camera.devices.size())) {
        return -1;
    }
    const QByteArray &text = camera.devices[std::size_t(index)].*field;
    if (!text.isEmpty() && buffer && bufferSize > 0) {
        const int length = qMin(text.size(), bufferSize - 1);
        std::memcpy(buffer, text.constData(), std::size_t(length));
        buffer[length] = '\0';
    }
    return 1;
}

VideoOutputFormat formatOf(int formatFlag)
{
    return formatFlag ? VideoOutputFormat::Yuv420Planar : VideoOutputFormat::Bgr24;
}

} // namespace

extern "C" {

KIVRUN_EXPORT int CameraInit()
{
    CameraState &camera = state();
    std::vector<VideoDeviceInfo> found;
    camera.devices.clear();
    if (!VideoOutputDevices::instance().listDevices(&found) || found.empty()) {
        camera.count = -1;
    } else {
        for (const VideoDeviceInfo &device : found) {
            if (int(camera.devices.size()) == kMaxDevices) {
                break;
            }
            camera.devices.push_back({cut(device.path, kMaxPathBytes),
                                      cut(device.name, kMaxNameBytes), device.acceptsOutput});
        }
        camera.count = int(camera.devices.size());
        LOG_INFO() << "EnumerateDevices index" << camera.count;
    }
    if (camera.count <= 0) {
        say("EnumerateDevicePaths failed!!!");
        return -1;
    }
    // Kept from an earlier call if there is one. When the allocation fails, the device list stays
    // filled.
    if (!camera.transfer) {
        camera.transfer.reset(new (std::nothrow) unsigned char[kTransferBytes]);
        if (!camera.transfer) {
            return -1;
        }
    }
    LOG_INFO() << "Init success!!!";
    return 0;
}

// The device list and its count stay, but SetBuffer fails until both CameraInit and SetDevice have
// run again.
KIVRUN_EXPORT int CameraUnInit()
{
    CameraState &camera = state();
    camera.active.reset();
    camera.transfer.reset();
    return 1;
}

KIVRUN_EXPORT int GetNumDevices()
{
    return state().count;
}

KIVRUN_EXPORT int GetDevicePath(int index, char *buffer, int bufferSize)
{
    return copyText(index, buffer, bufferSize, &ListedDevice::path);
}

KIVRUN_EXPORT int GetDeviceFriendlyName(int index, char *buffer, int bufferSize)
{
    return copyText(index, buffer, bufferSize, &ListedDevice::name);
}

KIVRUN_EXPORT int SetDevice(const char *devicePath)
{
    CameraState &camera = state();
    // Closed first, so every failure below leaves no device active and the same device is never
    // held open twice here.
    camera.active.reset();
    if (!devicePath) {
        return 0;
    }
    std::vector<VideoDeviceInfo> found;
    VideoOutputDevices &devices = VideoOutputDevices::instance();
    if (!devices.listDevices(&found)) {
        return 0;
    }
    for (const VideoDeviceInfo &device : found) {
        // Cut as in the listing, so that a path obtained from GetDevicePath still matches when it
        // was longer than 1023 bytes. The device is then opened by its full path.
        if (cut(device.path, kMaxPathBytes) != QByteArray(devicePath)) {
            continue;
        }
        auto active = std::make_unique<ActiveDevice>();
        active->sink = devices.open(device.path);
        // The starting layout must agree with ActiveDevice's initial formatFlag, or SetBuffer
        // would miss a needed change of layout.
        if (!active->sink || !active->sink->setFormat(formatOf(1), kWidth, kHeight)) {
            return 0;
        }
        camera.active = std::move(active);
        return 1;
    }
    return 0;
}

KIVRUN_EXPORT int SetBuffer(const void *picture, int stride, int width, int height, int formatFlag)
{
    CameraState &camera = state();
    if (!camera.active) {
        say("setbuffer error activeDevice null");
        return -1;
    }
    if (width != kWidth || height != kHeight) {
        LOG_WARN().noquote() << QStringLiteral("SetBuffer width is error %1x%2(%3x%4)")
                                    .arg(width)
                                    .arg(height)
                                    .arg(kWidth)
                                    .arg(kHeight);
        return -2;
    }
    if (!camera.transfer) {
        say("setbuffer error temporaryBuffer null");
        return -3;
    }
    if (!picture) {
        return -1;
    }
    unsigned char *transfer = camera.transfer.get();
    std::memset(transfer, 0, kTransferBytes);
    std::size_t size = 0;
    // The stride is not used for YUV: the planes must follow each other without padding, 921600
    // bytes and then twice 230400.
    if (formatFlag) {
        std::memcpy(transfer, picture, kYuvBytes);
        size = kYuvBytes;
    } else {
        const auto *rows = static_cast<const unsigned char *>(picture);
        for (int row = 0; row < kHeight; ++row) {
            // Drops row padding: with a stride of 4096, row 2 is read at 8192 and written at 7680.
            // The signed product also allows a negative stride, with picture pointing at the top
            // row.
            std::memcpy(transfer + std::size_t(row) * kRowBytes,
                        rows + std::ptrdiff_t(row) * stride, kRowBytes);
        }
        size = kTransferBytes;
    }
    // The device's layout follows the pictures'; its answers, as a picture's,
    // are not looked at.
    if ((formatFlag != 0) != (camera.active->formatFlag != 0)) {
        camera.active->sink->setFormat(formatOf(formatFlag), kWidth, kHeight);
        camera.active->formatFlag = formatFlag;
    }
    camera.active->sink->writePicture(transfer, size);
    return 1;
}

// Leaves the list and the transfer buffer alone, so SetDevice may follow without another
// CameraInit.
KIVRUN_EXPORT void DestroyDevice()
{
    state().active.reset();
}

} // extern "C"

// An index outside the last listing gives false.
bool cameraDeviceAcceptsOutput(int index)
{
    const CameraState &camera = state();
    return index >= 0 && index < camera.count && index < int(camera.devices.size()) &&
           camera.devices[std::size_t(index)].acceptsOutput;
}
