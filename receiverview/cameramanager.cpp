#include "receiverview/cameramanager.h"

#include "core/loghub.h"

#include <QMutexLocker>

CameraManager &CameraManager::instance()
{
    static CameraManager *manager = new CameraManager;
    return *manager;
}

int CameraManager::open()
{
    QMutexLocker lock(&m_mutex);
    if (m_opened) {
        return 0;
    }
    LOG_INFO() << "CameraManager: no virtual camera device on this PC";
    return -1;
}

int CameraManager::close()
{
    QMutexLocker lock(&m_mutex);
    m_opened = false;
    return 0;
}

int CameraManager::setBuffer(const void *picture, int stride, int width, int height, int formatFlag)
{
    (void)stride;
    (void)width;
    (void)height;
    (void)formatFlag;
    QMutexLocker lock(&m_mutex);
    if (!m_opened || !picture) {
        return 0;
    }
    return 0;
}

bool CameraManager::isOpened() const
{
    QMutexLocker lock(&m_mutex);
    return m_opened;
}
