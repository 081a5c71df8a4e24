/*
 * Turns each check into one run of a single-shot timer whose expiry is reported as a network
 * error. A check begun while another waits restarts the timer, so the two end in one report.
 */
#include "settings/updatemanager.h"

#include "core/loghub.h"

UpdateManager::UpdateManager(QObject *parent) : QObject(parent)
{
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(kTimeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        LOG_INFO() << "update check: no answer";
        emit sinnalNetworkError();
    });
}

void UpdateManager::checkUpdate(const QString &applicationKey, const QString &productName,
                                const QString &endpoint, int versionCode,
                                const QString &versionName)
{
    Q_UNUSED(applicationKey)
    LOG_INFO() << "update check:" << productName << endpoint << versionCode << versionName;
    m_timeout.start();
}
