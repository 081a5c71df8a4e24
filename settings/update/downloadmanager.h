#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class DownloadManagerHTTP;

// Downloads one file at a time over HTTP into a local file (see
// DownloadManagerHTTP). Each download() makes a new worker, a child of this
// object; an earlier one is left as it is. pause() and resume() act on the
// newest. The worker's four signals are passed on unchanged.
//
// GUI thread only.
class DownloadManager : public QObject
{
    Q_OBJECT
public:
    explicit DownloadManager(QObject *parent = nullptr);

    // The target of the next download(); empty: the download folder under
    // a time-stamped installer name.
    void setDownloadSaveFile(QString path);
    QString saveFile() const { return m_saveFile; }
    QUrl url() const { return m_url; }
    // The newest worker (null before the first download).
    DownloadManagerHTTP *current() const { return m_current; }

public slots:
    void download(QUrl url);
    void pause();
    void resume();

    void Slot_EventDownloadStart();
    void Slot_EventDownloadFinish(QString path);
    void Slot_EventDownloadProgress(qint64 received, qint64 total);
    void Slot_EventDownloadError();

signals:
    void EventDownloadStart();
    void EventDownloadFinish(QString path);
    void EventDownloadProgress(qint64 received, qint64 total);
    void EventDownloadError();

private:
    QUrl m_url;
    DownloadManagerHTTP *m_current = nullptr;
    QString m_saveFile;
};
