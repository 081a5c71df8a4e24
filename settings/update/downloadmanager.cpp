/*
 * Hands each download to a fresh DownloadManagerHTTP and relays its signals to this object's own
 * listeners. The target path is copied into the worker as the download begins, so it has to be set
 * beforehand.
 */
#include "settings/update/downloadmanager.h"

#include "core/loghub.h"

#include "settings/update/downloadmanagerhttp.h"

#include <QDebug>

DownloadManager::DownloadManager(QObject *parent) : QObject(parent) {}

void DownloadManager::setDownloadSaveFile(QString path)
{
    m_saveFile = path;
}

void DownloadManager::download(QUrl url)
{
    // User name and password are cut from the address so that they stay out of the log.
    LOG_DEBUG() << "DownloadManager::download" << url.toString(QUrl::RemoveUserInfo);
    m_url = url;
    m_current = new DownloadManagerHTTP(this);
    // Connected before the worker's download() runs, because that call emits EventDownloadStart
    // itself and the signal would otherwise be missed.
    connect(m_current, &DownloadManagerHTTP::EventDownloadStart, this,
            &DownloadManager::Slot_EventDownloadStart);
    connect(m_current, &DownloadManagerHTTP::EventDownloadFinish, this,
            &DownloadManager::Slot_EventDownloadFinish);
    connect(m_current, &DownloadManagerHTTP::EventDownloadProgress, this,
            &DownloadManager::Slot_EventDownloadProgress);
    connect(m_current, &DownloadManagerHTTP::EventDownloadError, this,
            &DownloadManager::Slot_EventDownloadError);
    m_current->DownloadSaveFileName(m_saveFile);
    m_current->download(url);
}

void DownloadManager::pause()
{
    LOG_DEBUG() << "DownloadManager::pause";
    if (m_current) {
        m_current->pause();
    }
}

void DownloadManager::resume()
{
    LOG_DEBUG() << "DownloadManager::resume";
    if (m_current) {
        m_current->resume();
    }
    // The worker's resume() emits no start signal, so listeners hear of the restart from here.
    emit EventDownloadStart();
}

void DownloadManager::Slot_EventDownloadStart()
{
    emit EventDownloadStart();
}

void DownloadManager::Slot_EventDownloadFinish(QString path)
{
    emit EventDownloadFinish(path);
}

void DownloadManager::Slot_EventDownloadProgress(qint64 received, qint64 total)
{
    emit EventDownloadProgress(received, total);
}

void DownloadManager::Slot_EventDownloadError()
{
    emit EventDownloadError();
}
