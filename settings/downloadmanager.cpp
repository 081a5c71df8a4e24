/*
 * A request is logged without its user name and password, and its two signals come from a zero
 * timer, so slots connected right after download() still hear them.
 */
#include "settings/downloadmanager.h"

#include "core/loghub.h"

#include <QTimer>

DownloadManager::DownloadManager(QObject *parent) : QObject(parent) {}

void DownloadManager::setDownloadSaveFile(const QString &path)
{
    m_saveFile = path;
}

void DownloadManager::download(const QUrl &url)
{
    LOG_INFO() << "download not supported yet:" << url.toString(QUrl::RemoveUserInfo);
    QTimer::singleShot(0, this, [this] {
        emit EventDownloadStart();
        emit EventDownloadError();
    });
}

void DownloadManager::pause() {}
