#include "settings/update/versionupdate.h"

#include "core/httpurl.h"
#include "core/loghub.h"
#include "settings/update/downloadmanager.h"
#include "settings/update/downloadmanagerhttp.h"
#include "settings/update/logdebugf.h"
#include "settings/update/packagecheck.h"
#include "settings/update/partialdownload.h"
#include "settings/update/skipversion.h"
#include "settings/update/versionreply.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <memory>

VersionUpdate::VersionUpdate(QObject *parent)
    : QObject(parent), m_downloadManager(new DownloadManager(this))
{
    connect(m_downloadManager, &DownloadManager::EventDownloadStart, this,
            &VersionUpdate::Slot_EventDownloadStart);
    connect(m_downloadManager, &DownloadManager::EventDownloadFinish, this,
            &VersionUpdate::Slot_EventDownloadFinish);
    connect(m_downloadManager, &DownloadManager::EventDownloadProgress, this,
            &VersionUpdate::Slot_EventDownloadProgress);
    connect(m_downloadManager, &DownloadManager::EventDownloadError, this,
            &VersionUpdate::Slot_EventDownloadError);
}

VersionUpdate::~VersionUpdate()
{
    if (m_checkThread) {
        m_checkThread->wait();
    }
}

void VersionUpdate::handleReply(QByteArray reply)
{
    logDebugf("%s", reply.constData());
    const VersionReply parsed = VersionReply::parse(reply);
    if (!parsed.isJson || !parsed.isObject) {
        // Not an answer at all: the caller hears what a failed request says.
        logDebugf("version check failed");
        emit EventReplyInvalid();
        return;
    }
    if (parsed.code != 0) {
        emit EventAlreadyNewestVersion();
        return;
    }
    m_packageUrl = QUrl(parsed.packageUrl, QUrl::TolerantMode);
    m_md5Code = parsed.md5Code;
    if (!parsed.needUpdate) {
        emit EventAlreadyNewestVersion();
        return;
    }
    if (parsed.versionCode == readSkipVersionNumber()) {
        logDebugf("this is skip version");
        emit EventAlreadyNewestVersion();
        return;
    }
    // The digest comes in the same answer, so it proves nothing about where
    // the package came from: only a server that proves itself may send it.
    if (!HttpUrl::isHttpsUrl(m_packageUrl)) {
        LOG_WARN().noquote() << "update offer refused, package address is not https:"
                             << m_packageUrl.toString(QUrl::RemoveUserInfo);
        emit EventReplyInvalid();
        return;
    }
    // One name per offered package, so that a new try of the same offer
    // goes on from the .part an interrupted one kept.
    const QString saveFile = offerFileName(parsed.versionCode, m_md5Code);
    dropSupersededParts(saveFile);
    m_downloadManager->setDownloadSaveFile(saveFile);
    emit EventNewVersion(reply);
}

void VersionUpdate::dropSupersededParts(const QString &saveFile)
{
    // What an earlier offer kept can never be resumed once another package is
    // offered: only this client's partial files of its own offers' names are
    // touched, never a person's files.
    static const QRegularExpression offerName(
        QStringLiteral("^Ovela_-?[0-9]+(_[0-9a-f]{32})?\\.deb$"));
    PartialDownload::removeOurs(QFileInfo(saveFile).absolutePath(), offerName, saveFile);
}

QString VersionUpdate::offerFileName(int versionCode, const QString &md5Code)
{
    static const QRegularExpression digest(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    QString name = QStringLiteral("Ovela_") + QString::number(versionCode);
    if (digest.match(md5Code).hasMatch()) {
        name += QLatin1Char('_') + md5Code.toLower();
    }
    return DownloadManagerHTTP::downloadFolder() + QLatin1Char('/') + name + QStringLiteral(".deb");
}

void VersionUpdate::Slot_EventDownloadStart()
{
    emit EventDownloadStart();
}

void VersionUpdate::Slot_EventDownloadProgress(qint64 received, qint64 total)
{
    emit EventDownloadProgress(received, total);
}

void VersionUpdate::Slot_EventDownloadError()
{
    emit EventDownloadError();
}

void VersionUpdate::Slot_EventDownloadFinish(QString path)
{
    emit EventCheckingFile();
    if (m_checkThread) {
        m_checkThread->wait(); // an earlier check still reading
    }
    // Reading a large installer takes a while: not on the GUI thread.
    auto result = std::make_shared<PackageCheck::Result>(PackageCheck::Result::DigestMismatch);
    const QString md5Code = m_md5Code;
    QThread *thread = QThread::create(
        [result, path, md5Code] { *result = PackageCheck::checkPackage(path, md5Code); });
    thread->setObjectName(QStringLiteral("kv-pkg-check"));
    thread->setParent(this);
    m_checkThread = thread;
    connect(thread, &QThread::finished, this, [this, thread, result, path] {
        thread->deleteLater();
        switch (*result) {
        case PackageCheck::Result::Passed:
            emit EventDownloadFinish(path);
            return;
        case PackageCheck::Result::NotAPackage:
            logDebugf("%s is not a Debian package", qUtf8Printable(path));
            break;
        case PackageCheck::Result::DigestMismatch:
            logDebugf("MD5 check failed");
            break;
        }
        // A refused package stays nowhere a person might open it by hand.
        if (!QFile::remove(path)) {
            logDebugf("refused package %s not removed", qUtf8Printable(path));
        }
        emit EventCheckingFileFailed();
    });
    thread->start();
}
