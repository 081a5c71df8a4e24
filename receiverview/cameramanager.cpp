/*
 * Feeds one virtual camera through the exported C functions. open() lists the devices and lets
 * chooseDevice() bind one before it sets m_opened, and from then on setBuffer() passes pictures
 * on. close() pushes a last black picture and releases the device. m_mutex covers m_opened, the
 * pushes and the release, so the decoder thread cannot push into a device being released.
 */
#include "receiverview/cameramanager.h"

#include "core/loghub.h"
#include "receiverview/cameraexports.h"

#include <QMutexLocker>

#include <cstring>
#include <memory>

namespace
{

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr std::size_t kLumaBytes = std::size_t(kWidth) * kHeight;
constexpr std::size_t kYuvBytes = kLumaBytes * 3 / 2;
constexpr std::size_t kPictureBytes = kLumaBytes * 3;

} // namespace

CameraManager &CameraManager::instance()
{
    // Kept on the heap and never deleted, so a thread still pushing at process exit does not meet
    // a destroyed object.
    static CameraManager *manager = new CameraManager;
    return *manager;
}

int CameraManager::open()
{
    if (isOpened()) {
        LOG_DEBUG() << "Camera is opened";
        return 0;
    }
    if (CameraInit() < 0) {
        LOG_DEBUG() << "Camera init failed";
        return -1;
    }
    if (chooseDevice() < 0) {
        LOG_DEBUG() << "Camera choose device failed";
        return -2;
    }
    LOG_DEBUG() << "Camera init success";
    QMutexLocker lock(&m_mutex);
    m_opened = true;
    return 0;
}

int CameraManager::chooseDevice()
{
    const int count = GetNumDevices();
    LOG_DEBUG() << "Camera device count" << count;
    if (count <= 0) {
        return -1;
    }
    int result = -1;
    for (int i = 0; i < count; ++i) {
        // Zeroed for each device: a lookup that copies nothing leaves an empty name, which does
        // not match the label.
        char path[256] = {};
        char name[256] = {};
        GetDevicePath(i, path, int(sizeof path));
        GetDeviceFriendlyName(i, name, int(sizeof name));
        LOG_DEBUG() << "Camera path" << i << path << name;
        if (!std::strstr(name, kDeviceLabel) || !cameraDeviceAcceptsOutput(i)) {
            continue;
        }
        if (SetDevice(path) != 0) {
            LOG_DEBUG() << "choose camera success!!!";
            result = 0;
        }
        // Only the first matching device is tried; when it cannot be bound the search ends with
        // -1.
        break;
    }
    return result;
}

int CameraManager::setBuffer(const void *picture, int stride, int width, int height, int formatFlag)
{
    QMutexLocker lock(&m_mutex);
    return pushLocked(picture, stride, width, height, formatFlag);
}

int CameraManager::pushLocked(const void *picture, int stride, int width, int height,
                              int formatFlag)
{
    if (!m_opened || !picture) {
        return 0;
    }
    const int result = SetBuffer(picture, stride, width, height, formatFlag);
    if (result < 0) {
        LOG_ERROR() << "SetBuffer error" << result;
        return -3;
    }
    return 0;
}

int CameraManager::close()
{
    if (!isOpened()) {
        return 0;
    }
    const std::unique_ptr<unsigned char[]> black(new unsigned char[kPictureBytes]);
    std::memset(black.get(), 0, kLumaBytes);
    // Black needs neutral chroma of 128 beside zero luma; zeros in all planes would show as green.
    std::memset(black.get() + kLumaBytes, 128, kYuvBytes - kLumaBytes);
    // One lock for the black picture and the release, so that no picture of
    // the camera decoder slips in between and black stays on the device.
    QMutexLocker lock(&m_mutex);
    // Must come before m_opened is cleared, or the picture would be dropped. setBuffer() would
    // deadlock here, as the mutex is not recursive.
    pushLocked(black.get(), kWidth * 3, kWidth, kHeight, 1);
    CameraUnInit();
    m_opened = false;
    return 0;
}

bool CameraManager::isOpened() const
{
    QMutexLocker lock(&m_mutex);
    return m_opened;
}
