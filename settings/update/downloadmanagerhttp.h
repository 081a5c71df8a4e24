#pragma once

#include "settings/update/partialdownload.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;

// One download of one URL into one file. A HEAD request learns the length,
// whether the server takes byte ranges and which version of the file it
// holds; a GET then appends the body to this client's own partial file
// (PartialDownload: never another program's "<name>.part"), and the finished
// partial file is renamed over the target in one step. An error, a pause or
// the object's end keeps the partial file for a resume, which goes on from
// it only for the same address and version (If-Range with the validator the
// partial file was written with).
//
// Only bytes of a 200 or 206 answer reach the file: a 206 must start where the
// partial file ends, a 200 to a ranged request starts the file over, and any
// other status ends in an error (a partial file still empty then is removed).
// Redirects are followed up to kMaxRedirects times, never from https to http.
// Requests ask for the identity encoding, so lengths and ranges are the file's.
//
// Each download (and each resume) has one outcome: EventDownloadFinish or
// EventDownloadError, once. The HEAD request only informs: when it fails the
// GET is still sent, without ranges, and its end is the outcome. A transfer
// without data for the stall time ends in an error, what came kept.
//
// GUI thread only (the HTTP client works asynchronously there). Sizes and
// offsets are 64-bit. Errors are logged here as Debug lines.
class DownloadManagerHTTP : public QObject
{
    Q_OBJECT
public:
    static constexpr int kStallTimeoutMs = 5000;
    static constexpr int kMaxRedirects = 5;
    // At most one progress line in the log per this many milliseconds.
    static constexpr int kProgressLogMs = 1000;

    explicit DownloadManagerHTTP(QObject *parent = nullptr);
    ~DownloadManagerHTTP() override;

    // How long the transfer may go without data before it ends as stalled.
    void setStallTimeoutMs(int ms) { m_stallTimer.setInterval(ms); }

    // The user's download folder (made when missing), else the home folder.
    static QString downloadFolder();
    // The target's full path, known once the HEAD request has ended.
    QString targetFileName() const { return m_fileName; }
    // "Ovela_" + the local start time as yyyyMMddhhmmss + ".deb".
    QString defaultFileName() const { return m_defaultName; }
    qint64 totalSize() const { return m_totalSize; }
    bool acceptsRanges() const { return m_acceptRanges; }
    bool isRunning() const { return m_reply != nullptr; }

public slots:
    // An explicit target path; empty: the download folder and the default name.
    void DownloadSaveFileName(QString path);
    void download(QUrl url);
    // The transfer (GET) from where the .part ends.
    void download();
    void finishedHead();
    void finished();
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void error(QNetworkReply::NetworkError code);
    void timeout();
    void pause();
    void resume();

signals:
    void EventDownloadStart();
    void EventDownloadFinish(QString path);
    void EventDownloadProgress(qint64 received, qint64 total);
    void EventDownloadError();

private:
    enum class Body { Unchecked, Accepted, Refused };

    void sendHead();
    bool openPartFile();
    // Decides once per reply whether its body belongs in the .part file.
    bool bodyAccepted();
    void writeAvailable();
    // What the GET's reply holds unread goes into the partial file, when its
    // body belongs there.
    void keepWhatCame();
    void forgetReply();
    void failTransfer(const char *reason);
    void closePartFile();
    void reportError();
    void reportFinish();

    QUrl m_url;
    QString m_fileName;
    QString m_defaultName;
    QString m_saveFileName;
    QNetworkAccessManager *m_manager = nullptr;
    QNetworkRequest m_request;
    QPointer<QNetworkReply> m_reply;
    bool m_replyIsHead = false;
    bool m_headDone = false;
    Body m_body = Body::Unchecked;
    bool m_errorReported = false;
    // This attempt's outcome has gone out (finish or error).
    bool m_outcomeReported = false;
    PartialDownload m_partial;
    // The version the partial file's bytes are of (empty: unknown), and the
    // one the HEAD request named.
    QByteArray m_validator;
    QByteArray m_headValidator;
    QFile m_partFile;
    qint64 m_totalSize = 0;
    bool m_acceptRanges = false;
    qint64 m_received = 0;
    qint64 m_resumeOffset = 0;
    QTimer m_stallTimer;
    QElapsedTimer m_progressLogClock;
    qint64 m_loggedReceived = -1;
};
