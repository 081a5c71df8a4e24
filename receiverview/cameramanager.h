#pragma once

#include <QMutex>
#include <QObject>

// The process-wide feeder of the virtual camera: it binds the first video
// output device whose label holds "Deva Roduzov" when the camera path is
// switched on, pushes the camera decoder's pictures into it, and leaves a
// black picture when the path is switched off. open() and close() run on the
// GUI thread, setBuffer() on the camera decoder's.
class CameraManager : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kDeviceLabel = "Deva Roduzov";

    // Created on first call, never destroyed.
    static CameraManager &instance();

    // 0 open (or already open), -1 initialisation failed, -2 no suitable
    // device.
    int open();
    // Pushes a black picture, then releases the device. Always 0.
    int close();
    // 0, or -3 when the device refused the picture. A picture pushed while the
    // camera is not open is dropped and 0 is returned.
    int setBuffer(const void *picture, int stride, int width, int height, int formatFlag);
    // 0 when a device was bound, -1 otherwise.
    int chooseDevice();
    bool isOpened() const;

private:
    CameraManager() = default;
    // setBuffer() with the mutex held.
    int pushLocked(const void *picture, int stride, int width, int height, int formatFlag);
    mutable QMutex m_mutex;
    bool m_opened = false;
};
