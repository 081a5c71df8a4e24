#include "receiverview/ovelamirrorserver.h"

#include "core/loghub.h"

#include <QMutexLocker>

OvelaMirrorServer::OvelaMirrorServer(QObject *parent) : QObject(parent) {}

void OvelaMirrorServer::startClient(const QString &host)
{
    {
        QMutexLocker lock(&m_mutex);
        ++m_record.starts;
        m_record.lastHost = host;
        m_record.isRunning = true;
    }
    LOG_INFO() << "OvelaMirrorServer: cross-network stream client not available; start for" << host;
}

void OvelaMirrorServer::stopClient()
{
    {
        QMutexLocker lock(&m_mutex);
        ++m_record.stops;
        m_record.isRunning = false;
    }
    LOG_INFO() << "OvelaMirrorServer: stop";
}

OvelaMirrorServer::Record OvelaMirrorServer::record() const
{
    QMutexLocker lock(&m_mutex);
    return m_record;
}
