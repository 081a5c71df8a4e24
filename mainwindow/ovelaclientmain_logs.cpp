// Log collection for support (the receiver's log archive over HTTP and the
// PC's log folder packed into one zip file) and the window's side of a file
// that a receiver sends to the PC.

#include "mainwindow/ovelaclientmain.h"

#include "connection/messenger.h"
#include "core/appdatapaths.h"
#include "core/loghub.h"
#include "discovery/dialogloading.h"
#include "uikit/dialogowner.h"

#include <QAtomicInt>
#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QThreadPool>
#include <QUrl>
#include <QUrlQuery>

#include <private/qzipwriter_p.h>

namespace
{

// Without a limit a receiver that accepts the request and never answers
// would hold a pool thread for good, and no client archive would be written.
QAtomicInt sServerLogTimeoutMs = 30000;
// The receiver's archive goes to the file as it arrives, never whole into
// memory, and stops at this size (tests lower it).
QAtomicInteger<qint64> sServerLogCapBytes = OvelaClientMain::kServerLogCapBytes;
// What Qt may hold of the reply between two reads.
constexpr qint64 kServerLogReadBufferBytes = 1024 * 1024;

QRegularExpression caseless(const char *pattern)
{
    return QRegularExpression(QString::fromLatin1(pattern),
                              QRegularExpression::CaseInsensitiveOption);
}

const QRegularExpression &serverLogPattern()
{
    static const QRegularExpression pattern = caseless("^server-log.*\\.zip$");
    return pattern;
}

void removeLogged(const QString &path, const QString &shown)
{
    if (QFile::remove(path)) {
        LOG_DEBUG() << "Deleted file:" << shown;
    } else {
        LOG_DEBUG() << "Failed to delete file:" << shown;
    }
}

void closeDialog(DialogLoading *dialog)
{
    if (dialog) {
        QMetaObject::invokeMethod(dialog, "on_btn_cancel_request_clicked", Qt::QueuedConnection);
    }
}

} // namespace

void OvelaClientMain::setServerLogTimeoutMs(int ms)
{
    sServerLogTimeoutMs.storeRelaxed(ms);
}

void OvelaClientMain::setServerLogCapBytes(qint64 bytes)
{
    sServerLogCapBytes.storeRelaxed(bytes);
}

void OvelaClientMain::showLogDir()
{
    LOG_DEBUG() << "Opening log file directory";
    deleteOldServerLogs();
    cleanDataFolder(appLocalDataLocation());

    auto *dialog = new DialogLoading;
    mDialogOwner->adopt(dialog);
    dialog->setText(tr("str_loading_receiver_log"));
    dialog->move(getCenterPos(dialog));
    dialog->showPage(false);
    dialog->setModal(true);
    dialog->show();

    const QString receiverIp = mConnectedServer.ip;
    QThreadPool::globalInstance()->start(
        [dialog, receiverIp] { downloadServerLog(dialog, receiverIp); });
}

void OvelaClientMain::deleteOldServerLogs()
{
    const QString folder = getAppDataPath();
    QDir dir(folder);
    if (!dir.exists()) {
        qDebug() << "Log directory does not exist:" << folder;
        return;
    }
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    for (const QString &name : files) {
        if (serverLogPattern().match(name).hasMatch()) {
            const QString path = dir.filePath(name);
            removeLogged(path, path);
        }
    }
}

void OvelaClientMain::cleanDataFolder(const QString &dataFolder)
{
    QDir dir(dataFolder);
    if (!dir.exists()) {
        qDebug() << "Directory does not exist:" << dataFolder;
        return;
    }
    for (const char *name : {"Kivrun.txt", "Kivrun.txt.1", "Kivrun.txt.2"}) {
        const QString fileName = QString::fromLatin1(name);
        if (dir.exists(fileName)) {
            removeLogged(dir.filePath(fileName), fileName);
        }
    }
    static const QRegularExpression patterns[] = {
        caseless("^OvelaWinClientLog.*\\.zip$"),
        serverLogPattern(),
        caseless("^Ovela.*\\.dmp$"),
    };
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    for (const QString &name : files) {
        for (const QRegularExpression &pattern : patterns) {
            if (pattern.match(name).hasMatch()) {
                removeLogged(dir.filePath(name), name);
                break;
            }
        }
    }
}

void OvelaClientMain::downloadServerLog(DialogLoading *dialog, const QString &receiverIp)
{
    LOG_INFO() << "start download logfile";
    if (receiverIp.isEmpty()) {
        LOG_ERROR() << "not connected";
        closeDialog(dialog);
        packClientLogs();
        return;
    }

    QNetworkAccessManager manager;
    // The receiver is on the local network: no proxy stands between us.
    manager.setProxy(QNetworkProxy::NoProxy);
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(receiverIp);
    url.setPort(kServerLogPort);
    url.setPath(QStringLiteral("/remote/logcat"));
    url.setQuery(QStringLiteral("operation=11"));
    QNetworkRequest request(url);
    request.setTransferTimeout(sServerLogTimeoutMs.loadRelaxed());
    const QString fileName =
        getAppDataPath() + QStringLiteral("/server-log") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")) +
        QStringLiteral(".zip");
    LOG_INFO() << "download logfile from url: " << url.toString();

    const qint64 cap = sServerLogCapBytes.loadRelaxed();
    QFile file(fileName);
    qint64 received = 0;
    bool tooLarge = false;
    bool openFailed = false;
    QEventLoop loop;
    QNetworkReply *reply = manager.get(request);
    reply->setReadBufferSize(kServerLogReadBufferBytes);
    // Aborting ends the reply with an error; finished then reports the cap.
    const auto stopAtCap = [&] {
        tooLarge = true;
        reply->abort();
    };
    // Takes what has arrived into the file; false once the cap is passed.
    const auto store = [&] {
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        if (received > cap) {
            stopAtCap();
            return false;
        }
        if (!file.isOpen() && !openFailed) {
            openFailed = !file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            if (openFailed) {
                LOG_ERROR() << "logfile Failed to open file for writing";
            }
        }
        if (file.isOpen()) {
            file.write(chunk);
        }
        return true;
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!tooLarge && length.isValid() && length.toLongLong() > cap) {
            stopAtCap();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        if (!tooLarge && reply->error() == QNetworkReply::NoError) {
            store();
        }
    });
    QObject::connect(
        reply, &QNetworkReply::finished, &loop, [&] {
            const bool complete = !tooLarge && reply->error() == QNetworkReply::NoError && store();
            if (tooLarge) {
                LOG_ERROR().noquote()
                    << QStringLiteral("logfile download stopped: the receiver's archive is larger "
                                      "than %1 bytes")
                           .arg(cap);
            } else if (!complete) {
                LOG_ERROR() << "logfile Download failed:" << reply->errorString();
            }
            if (complete && file.isOpen()) {
                file.close();
                LOG_INFO() << "logfile downloaded and saved to" << fileName;
            } else if (file.isOpen()) {
                // A cut or refused archive is no archive: nothing of it stays.
                file.close();
                file.remove();
            }
            reply->deleteLater();
            packClientLogs();
            loop.quit();
        });
    loop.exec();
    closeDialog(dialog);
}

void OvelaClientMain::packClientLogs()
{
    const QString dataFolder = appLocalDataLocation();
    const QString source = dataFolder + QStringLiteral("/Kivrun");
    const QString archive = dataFolder + QStringLiteral("/KivrunWinClientLog") +
                            QDateTime::currentDateTime().toString(QStringLiteral("yyMMddhhmmss")) +
                            QStringLiteral(".zip");
    {
        QZipWriter zip(archive, QIODevice::WriteOnly | QIODevice::Truncate);
        if (QDir(source).exists()) {
            addDirToZip(zip, QDir(source), QString());
        } else {
            LOG_ERROR() << "Source directory does not exist:" << source;
        }
        zip.close();
    }
    LOG_DEBUG() << "open log url " << dataFolder;
    const QUrl url = QUrl::fromLocalFile(dataFolder);
    // The desktop's opener belongs to the GUI thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [url] {
            if (!QDesktopServices::openUrl(url)) {
                LOG_ERROR() << "open log path failed";
            }
        },
        Qt::QueuedConnection);
}

void OvelaClientMain::addDirToZip(QZipWriter &zip, const QDir &dir, const QString &prefix)
{
    const QFileInfoList entries = dir.entryInfoList(
        QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot, QDir::DirsFirst | QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString name =
            prefix.isEmpty() ? entry.fileName() : prefix + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            zip.addDirectory(name);
            addDirToZip(zip, QDir(entry.filePath()), name);
            continue;
        }
        QFile file(entry.filePath());
        if (file.open(QIODevice::ReadOnly)) {
            zip.addFile(name, &file);
            file.close();
        } else {
            qDebug() << "Could not open file for reading:" << entry.filePath();
        }
    }
}

void OvelaClientMain::onDownloadStart()
{
    LOG_DEBUG() << "download file start ";
    mDownloading = true;
}

void OvelaClientMain::onDownloadFinish(const QString &)
{
    LOG_DEBUG() << "download file finish";
    if (mMessenger) {
        mMessenger->sendShareFileState(1);
    }
    mDownloading = false;
}

void OvelaClientMain::onDownloadError()
{
    LOG_DEBUG() << "download file error";
    if (mMessenger) {
        mMessenger->sendShareFileState(0);
    }
    mDownloading = false;
}
