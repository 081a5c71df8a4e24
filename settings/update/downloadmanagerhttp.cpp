#include "settings/update/downloadmanagerhttp.h"

#include "core/clocale.h"
#include "core/loghub.h"

#include "settings/update/httpranges.h"
#include "settings/update/logdebugf.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>

DownloadManagerHTTP::DownloadManagerHTTP(QObject *parent) : QObject(parent)
{
    m_stallTimer.setSingleShot(true);
    m_stallTimer.setInterval(kStallTimeoutMs);
    connect(&m_stallTimer, &QTimer::timeout, this, &DownloadManagerHTTP::timeout);
}

QString DownloadManagerHTTP::downloadFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty()) {
        folder = QDir::homePath();
    }
    QDir().mkpath(folder);
    return folder;
}

DownloadManagerHTTP::~DownloadManagerHTTP()
{
    if (m_reply) {
        pause();
    }
}

void DownloadManagerHTTP::DownloadSaveFileName(QString path)
{
    m_saveFileName = path;
}

void DownloadManagerHTTP::download(QUrl url)
{
    LOG_DEBUG() << "download: URL=" << url.toString(QUrl::RemoveUserInfo);
    m_url = url;
    m_defaultName =
        QStringLiteral("Ovela_") +
        CLocale::dateTime(QDateTime::currentDateTime(), QStringLiteral("yyyyMMddhhmmss")) +
        QStringLiteral(".deb");
    m_received = 0;
    m_resumeOffset = 0;
    m_outcomeReported = false;
    m_loggedReceived = -1;
    m_progressLogClock.invalidate();
    delete m_manager;
    m_manager = new QNetworkAccessManager(this);
    m_request = QNetworkRequest(m_url);
    // A mirror answers with a redirect to where the file lies: followed a few
    // times, never from https to plain http. The package's digest is checked
    // on the file whichever server sent it.
    m_request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                           QNetworkRequest::NoLessSafeRedirectPolicy);
    m_request.setMaximumRedirectsAllowed(kMaxRedirects);
    // Qt would ask for gzip and unpack it: lengths and ranges would then be
    // those of the packed bytes, not of the file.
    m_request.setRawHeader("Accept-Encoding", "identity");
    sendHead();
    emit EventDownloadStart();
}

void DownloadManagerHTTP::sendHead()
{
    m_headDone = false;
    m_request.setRawHeader("Range", QByteArray());
    m_replyIsHead = true;
    m_errorReported = false;
    m_reply = m_manager->head(m_request);
    connect(m_reply, &QNetworkReply::finished, this, &DownloadManagerHTTP::finishedHead);
    // Not an outcome: a server that refuses HEAD may still serve the GET,
    // and one that is not there fails the GET too.
    connect(m_reply, &QNetworkReply::errorOccurred, this, [](QNetworkReply::NetworkError code) {
        logDebugf("DownloadManagerHTTP::error %d (head)", int(code));
    });
    m_stallTimer.start();
}

void DownloadManagerHTTP::finishedHead()
{
    m_stallTimer.stop();
    m_acceptRanges = false;
    m_totalSize = 0;
    m_headValidator.clear();
    QNetworkReply *head = m_reply;
    if (!head) {
        return;
    }
    if (head->error() != QNetworkReply::NoError) {
        // What a refused HEAD says of the file is not the file's: the GET
        // goes out without ranges and decides.
        logDebugf("DownloadManagerHTTP: head refused, the transfer starts from nothing");
    } else {
        // What the server sent: counted, and the headers the download reads.
        LOG_DEBUG() << "download: head with" << head->rawHeaderPairs().size() << "headers";
        if (head->hasRawHeader("Accept-Ranges")) {
            const QByteArray value = head->rawHeader("Accept-Ranges");
            m_acceptRanges = HttpRanges::acceptsByteRanges(value);
            LOG_DEBUG() << "Accept-Ranges =" << QString::fromLatin1(value.left(64))
                        << (m_acceptRanges ? "true" : "false");
        }
        m_totalSize = HttpRanges::parseContentLength(head->rawHeader("Content-Length"));
        m_headValidator =
            HttpRanges::validator(head->rawHeader("ETag"), head->rawHeader("Last-Modified"));
    }
    forgetReply();
    m_headDone = true;

    m_request.setRawHeader("Connection", "Keep-Alive");
    m_request.setAttribute(QNetworkRequest::HttpPipeliningAllowedAttribute, true);

    m_fileName = downloadFolder() + QLatin1Char('/') + m_defaultName;
    if (!m_saveFileName.isEmpty()) {
        m_fileName = m_saveFileName;
    }
    m_partFile.close();
    if (!m_partial.claim(m_url, m_fileName)) {
        logDebugf("DownloadManagerHTTP: %s", qUtf8Printable(m_partial.why()));
        reportError();
        return;
    }
    m_partFile.setFileName(m_partial.path());
    // Ours, from this address, of the version the server holds now, and
    // shorter than it: then it goes on. Anything else of ours starts over.
    const bool goesOn = m_acceptRanges && m_partial.isOursForThisAddress() &&
                        !m_partial.validator().isEmpty() &&
                        m_partial.validator() == m_headValidator && m_partFile.size() < m_totalSize;
    if (!openPartFile()) {
        return;
    }
    if (!goesOn) {
        m_partFile.resize(0);
    }
    m_validator = goesOn ? m_partial.validator() : QByteArray();
    if (!m_partial.writeRecord(m_validator)) {
        logDebugf("DownloadManagerHTTP: %s", qUtf8Printable(m_partial.why()));
        failTransfer("no record of the partial file");
        return;
    }
    m_resumeOffset = m_partFile.size();
    download();
}

bool DownloadManagerHTTP::openPartFile()
{
    if (m_partFile.isOpen()) {
        return true;
    }
    // A free name is made new, so that a file another program puts there
    // meanwhile is not taken.
    QIODevice::OpenMode mode = QIODevice::ReadWrite | QIODevice::Append;
    if (!m_partial.isOurs()) {
        mode |= QIODevice::NewOnly;
    }
    if (!m_partFile.open(mode)) {
        logDebugf("DownloadManagerHTTP: cannot open %s: %s", qUtf8Printable(m_partFile.fileName()),
                  qUtf8Printable(m_partFile.errorString()));
        reportError();
        return false;
    }
    return true;
}

void DownloadManagerHTTP::download()
{
    LOG_DEBUG() << "download()";
    if (!m_manager || !openPartFile()) {
        return;
    }
    // What the partial file holds is where the transfer goes on, when the
    // server takes ranges and the version of those bytes is known: the
    // server sends the rest only of that version (If-Range), else all of
    // the file it has. Otherwise the whole body comes again, so the file
    // starts empty.
    if (!m_acceptRanges || m_validator.isEmpty()) {
        m_partFile.resize(0);
    }
    m_resumeOffset = m_partFile.size();
    m_request.setRawHeader("If-Range", m_resumeOffset > 0 ? m_validator : QByteArray());
    if (m_acceptRanges) {
        m_request.setRawHeader("Range", "bytes=" + QByteArray::number(m_resumeOffset) + '-');
    } else {
        m_request.setRawHeader("Range", QByteArray());
    }
    m_replyIsHead = false;
    m_body = Body::Unchecked;
    m_errorReported = false;
    m_reply = m_manager->get(m_request);
    connect(m_reply, &QNetworkReply::finished, this, &DownloadManagerHTTP::finished);
    connect(m_reply, &QNetworkReply::downloadProgress, this,
            &DownloadManagerHTTP::downloadProgress);
    connect(m_reply, &QNetworkReply::errorOccurred, this, &DownloadManagerHTTP::error);
    m_stallTimer.start();
}

bool DownloadManagerHTTP::bodyAccepted()
{
    if (m_body != Body::Unchecked) {
        return m_body == Body::Accepted;
    }
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray version =
        HttpRanges::validator(m_reply->rawHeader("ETag"), m_reply->rawHeader("Last-Modified"));
    if (status == 206) {
        const qint64 start =
            HttpRanges::parseContentRangeStart(m_reply->rawHeader("Content-Range"));
        if (start != m_resumeOffset) {
            logDebugf("DownloadManagerHTTP: range starts at %lld, not at %lld", start,
                      m_resumeOffset);
            failTransfer("range mismatch");
            return false;
        }
        // A server that ignores If-Range still names the version it sends.
        if (m_resumeOffset > 0 && HttpRanges::isEntityTag(version) &&
            HttpRanges::isEntityTag(m_validator) && version != m_validator) {
            logDebugf("DownloadManagerHTTP: the rest is of another version, starting over");
            m_validator.clear();
            m_partial.writeRecord(m_validator);
            failTransfer("another version");
            return false;
        }
        m_body = Body::Accepted;
    } else if (status == 200) {
        if (m_resumeOffset > 0) {
            // The server sends the whole file in spite of the range: another
            // version, or one that takes no If-Range.
            logDebugf("DownloadManagerHTTP: whole file in reply to a range, starting over");
            m_partFile.resize(0);
            m_resumeOffset = 0;
        }
        m_body = Body::Accepted;
    } else {
        logDebugf("DownloadManagerHTTP: status %d, body not saved", status);
        m_body = Body::Refused;
    }
    if (m_body == Body::Accepted && m_resumeOffset == 0) {
        // The file starts here: its bytes are of the version this answer names.
        m_validator = version;
        if (!m_partial.writeRecord(m_validator)) {
            logDebugf("DownloadManagerHTTP: %s", qUtf8Printable(m_partial.why()));
            failTransfer("no record of the partial file");
            return false;
        }
    }
    return m_body == Body::Accepted;
}

void DownloadManagerHTTP::writeAvailable()
{
    const QByteArray bytes = m_reply->readAll();
    if (!bytes.isEmpty() && m_partFile.write(bytes) != bytes.size()) {
        logDebugf("DownloadManagerHTTP: write to %s failed: %s",
                  qUtf8Printable(m_partFile.fileName()), qUtf8Printable(m_partFile.errorString()));
        failTransfer("write failed");
    }
}

void DownloadManagerHTTP::keepWhatCame()
{
    // Qt reports progress at most every 100 ms, so bytes may wait unread in
    // the reply when it ends or stops: they stay for a resume.
    if (m_reply && !m_replyIsHead && bodyAccepted() && m_reply) {
        writeAvailable();
    }
}

void DownloadManagerHTTP::downloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    m_stallTimer.stop();
    if (!m_reply || !bodyAccepted()) {
        return;
    }
    if (m_errorReported) {
        // Qt reports once more after the error: the bytes are kept for a
        // resume, but the failure stays what the person sees.
        writeAvailable();
        return;
    }
    m_received = bytesReceived + m_resumeOffset;
    // An unknown total stays unknown rather than becoming the offset less one.
    const qint64 total = bytesTotal < 0 ? -1 : bytesTotal + m_resumeOffset;
    // Qt reports every few kilobytes: the log hears of it once a second, and
    // of the end once (Qt reports the last count again as the reply ends).
    if (m_received != m_loggedReceived &&
        (!m_progressLogClock.isValid() || m_progressLogClock.elapsed() >= kProgressLogMs ||
         (total > 0 && m_received >= total))) {
        m_progressLogClock.start();
        m_loggedReceived = m_received;
        logDebugf("Download Progress: Received=%lld: Total=%lld", m_received, total);
    }
    writeAvailable();
    if (!m_reply) {
        return;
    }
    emit EventDownloadProgress(m_received, total);
    m_stallTimer.start();
}

void DownloadManagerHTTP::finished()
{
    logDebugf("DownloadManagerHTTP::finished");
    m_stallTimer.stop();
    if (!m_reply) {
        return;
    }
    const bool complete = m_reply->error() == QNetworkReply::NoError && bodyAccepted();
    if (!m_reply) {
        return; // failed while the head was checked; already reported
    }
    if (!complete) {
        // Qt reports network errors and 4xx/5xx itself; a redirect or any
        // other status ends here.
        keepWhatCame();
        if (!m_reply) {
            return;
        }
        if (!m_errorReported) {
            logDebugf("DownloadManagerHTTP::error status %d",
                      m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
            reportError();
        }
        forgetReply();
        closePartFile();
        return;
    }
    writeAvailable();
    if (!m_reply) {
        return;
    }
    forgetReply();
    m_partFile.close();
    const QByteArray from = QFile::encodeName(m_partFile.fileName());
    const QByteArray to = QFile::encodeName(m_fileName);
    // rename(2) replaces the target in one step: there is never a moment
    // without a file, and a failure leaves both as they were.
    const bool renamed = std::rename(from.constData(), to.constData()) == 0;
    const int renameErrno = errno;
    logDebugf("%s rename over %d", qUtf8Printable(m_fileName), renamed ? 1 : 0);
    if (!renamed) {
        logDebugf("DownloadManagerHTTP: rename failed: %s", std::strerror(renameErrno));
        reportError();
        return;
    }
    m_partial.forgetRecord();
    m_received = 0;
    m_resumeOffset = 0;
    reportFinish();
}

void DownloadManagerHTTP::error(QNetworkReply::NetworkError code)
{
    logDebugf("DownloadManagerHTTP::error %d", int(code));
    reportError();
}

void DownloadManagerHTTP::reportError()
{
    m_errorReported = true;
    if (m_outcomeReported) {
        return;
    }
    m_outcomeReported = true;
    emit EventDownloadError();
}

void DownloadManagerHTTP::reportFinish()
{
    if (m_outcomeReported) {
        return;
    }
    m_outcomeReported = true;
    emit EventDownloadFinish(m_fileName);
}

void DownloadManagerHTTP::timeout()
{
    logDebugf("DownloadManagerHTTP::timeout timeout");
    // A transfer that has stopped ends, what came kept for a resume: the
    // outcome is told once, not "failed" now and "done" later.
    keepWhatCame();
    failTransfer("stalled");
}

void DownloadManagerHTTP::forgetReply()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
    }
}

void DownloadManagerHTTP::failTransfer(const char *reason)
{
    logDebugf("DownloadManagerHTTP: transfer stopped: %s", reason);
    m_stallTimer.stop();
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        forgetReply();
        reply->abort();
    }
    closePartFile();
    m_received = 0;
    reportError();
}

void DownloadManagerHTTP::closePartFile()
{
    m_partFile.flush();
    m_partFile.close();
    // Nothing to resume from: a refused or failed answer leaves no file.
    if (m_partFile.exists() && m_partFile.size() == 0) {
        m_partial.discard();
    }
}

void DownloadManagerHTTP::pause()
{
    LOG_DEBUG() << "pause() = " << m_received;
    if (!m_reply) {
        return;
    }
    m_stallTimer.stop();
    QNetworkReply *reply = m_reply;
    const bool wasHead = m_replyIsHead;
    forgetReply();
    reply->abort();
    if (wasHead) {
        m_headDone = false; // resume asks again
    } else {
        m_partFile.flush();
        m_resumeOffset = m_partFile.size();
    }
    m_received = 0;
}

void DownloadManagerHTTP::resume()
{
    LOG_DEBUG() << "resume() = " << m_resumeOffset;
    if (m_reply) {
        logDebugf("DownloadManagerHTTP: resume while a request runs, ignored");
        return;
    }
    if (!m_manager) {
        return;
    }
    m_outcomeReported = false;
    if (!m_headDone) {
        sendHead();
    } else {
        download();
    }
}
