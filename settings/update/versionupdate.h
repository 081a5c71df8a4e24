#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class DownloadManager;
class QThread;

// Judges the update server's answer, owns the downloader for the installer
// and checks the downloaded file before anyone opens it.
//
// Each answer ends in exactly one of EventNewVersion (an offer),
// EventAlreadyNewestVersion (nothing to offer, or the skipped version) and
// EventReplyInvalid (no JSON object, or an offer whose package address is not
// https). A finished download is checked on a thread of its own (MD5 against
// md5Code, then that it is a Debian package); the result arrives on the GUI
// thread as EventDownloadFinish or EventCheckingFileFailed; a package that
// fails is removed. Each offer is saved under a name of its own version and
// digest, so a new try of the same offer resumes what an earlier one kept;
// a new offer removes what earlier offers of other packages kept.
//
// GUI thread only.
class VersionUpdate : public QObject
{
    Q_OBJECT
public:
    explicit VersionUpdate(QObject *parent = nullptr);
    ~VersionUpdate() override;

    DownloadManager *downloadManager() const { return m_downloadManager; }
    QUrl packageUrl() const { return m_packageUrl; }
    QString md5Code() const { return m_md5Code; }
    // Where an offered package is saved: the download folder,
    // "Ovela_<version>_<digest>.deb" (the digest left out when it is not 32
    // hexadecimal digits).
    static QString offerFileName(int versionCode, const QString &md5Code);

public slots:
    void handleReply(QByteArray reply);

    void Slot_EventDownloadStart();
    void Slot_EventDownloadFinish(QString path);
    void Slot_EventDownloadProgress(qint64 received, qint64 total);
    void Slot_EventDownloadError();

signals:
    void EventDownloadStart();
    void EventDownloadFinish(QString path);
    void EventDownloadProgress(qint64 received, qint64 total);
    void EventDownloadError();
    void EventCheckingFile();
    void EventCheckingFileFailed();
    void EventNewVersion(QByteArray reply);
    void EventAlreadyNewestVersion();
    void EventReplyInvalid();

private:
    void dropSupersededParts(const QString &saveFile);

    DownloadManager *m_downloadManager;
    QString m_md5Code;
    QUrl m_packageUrl;
    QPointer<QThread> m_checkThread;
};
