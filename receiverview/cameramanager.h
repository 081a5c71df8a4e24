#pragma once

#include <QMutex>
#include <QObject>

// The process-wide feeder of the virtual camera. No virtual camera device
// exists here yet: open() reports that initialisation failed, and pictures
// pushed while it is not open are dropped without a message. Any thread.
class CameraManager : public QObject
{
    Q_OBJECT
public:
    // Created on first call, never destroyed.
    static CameraManager &instance();

    // 0 open (or already open), -1 initialisation failed, -2 no suitable
    // device. Always -1 for now.
    int open();
    // Always 0.
    int close();
    // 0, or -3 when the device refused the picture. A picture pushed while the
    // camera is not open is dropped and 0 is returned.
    int setBuffer(const void *picture, int stride, int width, int height, int formatFlag);
    bool isOpened() const;

private:
    CameraManager() = default;
    mutable QMutex m_mutex;
    bool m_opened = false;
};
