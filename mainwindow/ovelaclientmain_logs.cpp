// Log collection for support: the receiver's log archive over HTTP and the
// PC's log folder packed into one zip file.

#include "mainwindow/ovelaclientmain.h"

#include "connection/messenger.h"
#include "core/appdatapaths.h"
#include "core/clocale.h"
#include "core/loghub.h"
#include "core/threadname.h"
#include "core/zipstreamwriter.h"
#include "discovery/dialogloading.h"
#include "mainwindow/logcollectiontasks.h"
#include "platform/helperprocess.h"
#include "uikit/dialogowner.h"

#include <QAtomicInt>
#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWindow>

#include <atomic>
#include <memory>

namespace
{

// Without a limit a receiver that accepts the request and never answers, or
// drips a byte now and then, would hold a pool thread for good, and no
// client archive would be written: every window of this length must bring
// at least the minimum (tests shorten both).
QAtomicInt sServerLogTimeoutMs = OvelaClientMain::kServerLogWindowMs;
QAtomicInteger<qint64> sServerLogMinimumBytes = OvelaClientMain::kServerLogMinimumBytes;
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

// The PC's own archives of earlier collections: each holds the log folder
// again, the receiver's archive with it.
const QRegularExpression &clientLogPattern()
{
    static const QRegularExpression pattern = caseless("^KivrunWinClientLog.*\\.zip$");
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

// On the GUI thread, where the dialog lives: the pointer is read there only,
// so a dialog that went with its window meanwhile is left alone.
void closeDialog(const QPointer<DialogLoading> &dialog)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [dialog] {
            if (dialog) {
                dialog->on_btn_cancel_request_clicked();
            }
        },
        Qt::QueuedConnection);
}

} // namespace

void OvelaClientMain::setServerLogTimeoutMs(int ms)
{
    sServerLogTimeoutMs.storeRelaxed(ms);
}

void OvelaClientMain::setServerLogMinimumBytes(qint64 bytes)
{
    sServerLogMinimumBytes.storeRelaxed(bytes);
}

void OvelaClientMain::setServerLogCapBytes(qint64 bytes)
{
    sServerLogCapBytes.storeRelaxed(bytes);
}

void OvelaClientMain::showLogDir()
{
    // One collection at a time: a second would remove the archives that the
    // first is still writing. Its dialog comes to the front instead.
    static QPointer<DialogLoading> s_shown;
    if (LogCollectionTasks::instance().anyRunning()) {
        LOG_INFO() << "logs are being collected already";
        if (s_shown && s_shown->isVisible()) {
            s_shown->raise();
            s_shown->activateWindow();
        }
        return;
    }
    LOG_DEBUG() << "Opening log file directory";
    deleteOldServerLogs();
    cleanDataFolder(appLocalDataLocation());

    auto *dialog = new DialogLoading;
    mDialogOwner->adopt(dialog);
    // The connecting page, for its Cancel button: a receiver's archive may
    // take long, and the person can give up waiting for it.
    dialog->setText(tr("str_loading_receiver_log"));
    dialog->setCancelPageText(tr("str_loading_receiver_log"));
    dialog->move(getCenterPos(dialog));
    // Above the window, but blocking nothing: the window's close button and
    // the tray's exit quit as at any other time, and quitting cancels the
    // collection.
    dialog->winId();
    dialog->windowHandle()->setTransientParent(windowHandle());
    // Shown only where the collection takes its time.
    dialog->showPageAfterWait(true, false);
    const QString receiverIp = mConnectedServer.ip;
    const QPointer<DialogLoading> shown(dialog);
    s_shown = dialog;
    const std::weak_ptr<LogTaskStop> stop = LogCollectionTasks::instance().start(
        [shown, receiverIp](const std::shared_ptr<LogTaskStop> &stop) {
            nameCurrentThread("kv-log-fetch");
            downloadServerLog(shown, receiverIp, stop);
        });
    // A Cancel that comes before the task listens is not lost: the stop
    // keeps it.
    connect(dialog, &QDialog::rejected, dialog, [stop] {
        if (const auto running = stop.lock()) {
            running->request(LogTaskStop::Reason::Cancelled);
        }
    });
}

void OvelaClientMain::stopLogCollections()
{
    LogCollectionTasks::instance().stopAll();
}

bool OvelaClientMain::waitForLogCollections(int ms)
{
    return LogCollectionTasks::instance().waitForAll(ms);
}

void OvelaClientMain::deleteOldServerLogs()
{
    const QString folder = getAppDataPath();
    QDir dir(folder);
    if (!dir.exists()) {
        LOG_WARN() << "Log directory does not exist:" << folder;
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
        LOG_WARN() << "Directory does not exist:" << dataFolder;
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
        clientLogPattern(),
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

void OvelaClientMain::downloadServerLog(const QPointer<DialogLoading> &dialog,
                                        const QString &receiverIp,
                                        const std::shared_ptr<LogTaskStop> &taskStop)
{
    LOG_INFO() << "start download logfile";
    if (taskStop->reason() == LogTaskStop::Reason::Quitting) {
        LOG_INFO() << "log collection not started: the client is quitting";
        return;
    }
    if (receiverIp.isEmpty()) {
        LOG_ERROR() << "not connected";
        closeDialog(dialog);
        packClientLogs(taskStop);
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
    // Asked for explicitly, Qt neither offers gzip nor inflates an answer
    // that comes compressed all the same: the archive is kept as sent, and
    // the cap counts the bytes on the wire.
    request.setRawHeader("Accept-Encoding", "identity");
    const QString fileName =
        getAppDataPath() + QStringLiteral("/server-log") +
        CLocale::dateTime(QDateTime::currentDateTime(), QStringLiteral("yyyyMMddhhmmss")) +
        QStringLiteral(".zip");
    LOG_INFO() << "download logfile from url: " << url.toString();

    const qint64 cap = sServerLogCapBytes.loadRelaxed();
    const int windowMs = sServerLogTimeoutMs.loadRelaxed();
    const qint64 minimumBytes = sServerLogMinimumBytes.loadRelaxed();
    // Written under a temporary name and renamed once whole: a cut,
    // refused or cancelled archive never lies there under the archive's name.
    QSaveFile file(fileName);
    qint64 received = 0;
    qint64 receivedAtWindowStart = 0;
    enum class Stop { None, TooLarge, TooSlow, Cancelled, Quitting } stop = Stop::None;
    bool openFailed = false;
    QEventLoop loop;
    QNetworkReply *reply = manager.get(request);
    reply->setReadBufferSize(kServerLogReadBufferBytes);
    // Aborting ends the reply with an error; finished then says why.
    const auto stopFor = [&](Stop why) {
        if (stop == Stop::None) {
            stop = why;
            reply->abort();
        }
    };
    // Takes what has arrived into the file; false once the cap is passed.
    const auto store = [&] {
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        if (received > cap) {
            stopFor(Stop::TooLarge);
            return false;
        }
        if (!file.isOpen() && !openFailed) {
            openFailed = !file.open(QIODevice::WriteOnly);
            if (openFailed) {
                LOG_ERROR() << "logfile Failed to open file for writing";
            }
        }
        if (file.isOpen()) {
            file.write(chunk);
        }
        return true;
    };
    // A receiver that sends a byte now and then would keep a time-out that
    // restarts on every byte from ever ending: each whole window must bring
    // its minimum, from the request on.
    QTimer progress;
    progress.setInterval(windowMs);
    QObject::connect(
        &progress, &QTimer::timeout, &loop, [&] {
            if (received - receivedAtWindowStart < minimumBytes) {
                LOG_ERROR().noquote()
                    << QStringLiteral("logfile download stopped: %1 bytes in the last %2 ms, "
                                      "fewer than the %3 bytes a transfer must make in that time")
                           .arg(received - receivedAtWindowStart)
                           .arg(windowMs)
                           .arg(minimumBytes);
                stopFor(Stop::TooSlow);
            }
            receivedAtWindowStart = received;
        });
    // The person's Cancel (or Esc) on the loading page, or the client's
    // quit, from the GUI thread; queued into this loop, also when it was
    // asked for before: an abort may finish the reply at once, and must not
    // do so before the loop runs.
    taskStop->listen(&loop, [&] {
        stopFor(taskStop->reason() == LogTaskStop::Reason::Quitting ? Stop::Quitting
                                                                    : Stop::Cancelled);
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > cap) {
            stopFor(Stop::TooLarge);
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        if (stop == Stop::None && reply->error() == QNetworkReply::NoError) {
            store();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, [&] {
        progress.stop();
        const bool complete =
            stop == Stop::None && reply->error() == QNetworkReply::NoError && store();
        if (stop == Stop::TooLarge) {
            LOG_ERROR().noquote()
                << QStringLiteral("logfile download stopped: the receiver's archive is larger "
                                  "than %1 bytes")
                       .arg(cap);
        } else if (stop == Stop::Cancelled) {
            LOG_INFO() << "logfile download cancelled";
        } else if (stop == Stop::Quitting) {
            LOG_INFO() << "logfile download cancelled: the client is quitting";
        } else if (!complete) {
            LOG_ERROR().noquote() << "logfile Download failed:"
                                  << (stop == Stop::TooSlow ? QStringLiteral("too little progress")
                                                            : reply->errorString());
        }
        if (complete && file.isOpen()) {
            if (file.commit()) {
                LOG_INFO() << "logfile downloaded and saved to" << fileName;
            } else {
                LOG_ERROR() << "logfile Failed to write" << fileName << ":" << file.errorString();
            }
        } else if (file.isOpen()) {
            // A cut or refused archive is no archive: nothing of it stays.
            file.cancelWriting();
            file.commit();
        }
        reply->deleteLater();
        loop.quit();
    });
    progress.start();
    loop.exec();
    taskStop->stopListening();
    closeDialog(dialog);
    packClientLogs(taskStop);
}

void OvelaClientMain::packClientLogs(const std::shared_ptr<LogTaskStop> &taskStop)
{
    if (taskStop && taskStop->reason() == LogTaskStop::Reason::Quitting) {
        LOG_INFO() << "client log archive not written: the client is quitting";
        return;
    }
    const QString dataFolder = appLocalDataLocation();
    const QString source = dataFolder + QStringLiteral("/Kivrun");
    const QString archive =
        dataFolder + QStringLiteral("/KivrunWinClientLog") +
        CLocale::dateTime(QDateTime::currentDateTime(), QStringLiteral("yyMMddhhmmss")) +
        QStringLiteral(".zip");
    {
        // The files go in a piece at a time: the receiver's archive in the
        // log folder may be large.
        ZipStreamWriter zip(archive);
        if (taskStop) {
            zip.setStopCheck(
                [taskStop] { return taskStop->reason() == LogTaskStop::Reason::Quitting; });
        }
        const bool opened = zip.isOpen();
        if (!opened) {
            LOG_ERROR() << "client log archive: cannot write" << archive << ":"
                        << zip.errorString();
        } else if (QDir(source).exists()) {
            addDirToZip(zip, QDir(source), QString());
        } else {
            LOG_ERROR() << "Source directory does not exist:" << source;
        }
        if (!zip.close() && opened) {
            if (zip.stopped()) {
                LOG_INFO() << "client log archive not written: the client is quitting";
                return;
            }
            LOG_ERROR() << "client log archive not written:" << zip.errorString();
        }
    }
    LOG_DEBUG() << "open log url " << dataFolder;
    // The desktop's opener, with output of its own.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [dataFolder] {
            if (!HelperProcess::openLocalPath(dataFolder)) {
                LOG_ERROR() << "open log path failed";
            }
        },
        Qt::QueuedConnection);
}

void OvelaClientMain::addDirToZip(ZipStreamWriter &zip, const QDir &dir, const QString &prefix)
{
    const QFileInfoList entries = dir.entryInfoList(
        QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot, QDir::DirsFirst | QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (zip.stopped()) {
            return;
        }
        const QString name =
            prefix.isEmpty() ? entry.fileName() : prefix + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            zip.addDirectory(name);
            addDirToZip(zip, QDir(entry.filePath()), name);
            continue;
        }
        QFile file(entry.filePath());
        if (file.open(QIODevice::ReadOnly)) {
            zip.addFile(name, &file, entry.lastModified());
            file.close();
        } else {
            LOG_WARN() << "Could not open file for reading:" << entry.filePath();
        }
    }
}
