#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

// Downloads of files a receiver offers. This version fetches nothing: a
// download reports its start and then an error, on the event loop, so the
// caller's error path runs. GUI thread only.
class DownloadManager : public QObject
{
    Q_OBJECT
public:
    explicit DownloadManager(QObject *parent = nullptr);

    void setDownloadSaveFile(const QString &path);
    void download(const QUrl &url);
    void pause();
    QString saveFile() const { return m_saveFile; }

signals:
    void EventDownloadStart();
    void EventDownloadFinish(QString path);
    void EventDownloadError();

private:
    QString m_saveFile;
};
