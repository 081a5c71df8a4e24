// Start-up checks and maintenance of the main window: the receiver-side
// ports and a receiver program on this PC, other processes, the virtual audio
// device, the remote-input helpers, the restart, the neighbour table and the
// update check's answers.

#include "mainwindow/ovelaclientmain.h"

#include "core/loghub.h"
#include "core/updatesettings.h"
#include "discovery/dialogloading.h"
#include "localservers/checkportusable.h"
#include "platform/arptable.h"
#include "platform/helperprocess.h"
#include "platform/processtable.h"
#include "platform/sharedmemorymarker.h"
#include "receiverview/videopreviewserver.h"
#include "session/audioutils.h"
#include "settings/update/updatemanager.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <sys/stat.h>

#include <utility>

namespace
{

constexpr int kSessionControlPort = 51040;
constexpr int kVideoPort = 51030;
constexpr int kTextChannelPort = 8121;
constexpr int kRemoteInputPort = 52020;
constexpr int kExitDelayMs = 100;

// A receiver program on this PC holds this one-byte segment while it runs.
const char kLocalReceiverMarker[] = "com.ovela.server.pc";
const char kRemoteServiceName[] = "VSystemRemoteService.exe";
const char kDesktopHelperName[] = "VDesktop.exe";
const char kRemoteHelperScript[] = "/OvelaRemoteHelper.bat";

const char kVersionName[] = "4.6.1027";
const char kVersionCode[] = "121";
const char kProductName[] = "Kivrun";

const char *yesNo(bool value)
{
    return value ? "true" : "false";
}

// Why the helper script may not run with raised rights, or empty when it may:
// it must exist, be a plain file, belong to root and be writable by no one
// else, or anyone who can write it could run code as root through us.
QString refusalOfHelperScript(const QString &path)
{
    struct stat status {
    };
    if (lstat(QFile::encodeName(path).constData(), &status) != 0) {
        return QStringLiteral("no helper script at ") + path;
    }
    if (!S_ISREG(status.st_mode)) {
        return QStringLiteral("not a plain file: ") + path;
    }
    if (status.st_uid != 0) {
        return QStringLiteral("not owned by root: ") + path;
    }
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return QStringLiteral("writable by others: ") + path;
    }
    return QString();
}

} // namespace

QString OvelaClientMain::sRestartProgram;
QString OvelaClientMain::sNeighbourTablePath;
QString OvelaClientMain::sRemoteHelperFolder;
QString OvelaClientMain::sElevationProgram;

void OvelaClientMain::setRestartProgram(const QString &program)
{
    sRestartProgram = program;
}

std::function<void(int code)> OvelaClientMain::sQuitRequest;

void OvelaClientMain::setQuitRequest(std::function<void(int code)> request)
{
    sQuitRequest = std::move(request);
}

void OvelaClientMain::setNeighbourTablePath(const QString &path)
{
    sNeighbourTablePath = path;
}

void OvelaClientMain::setRemoteHelperFolder(const QString &folder)
{
    sRemoteHelperFolder = folder;
}

void OvelaClientMain::setElevationProgram(const QString &program)
{
    sElevationProgram = program;
}

void OvelaClientMain::checkPortsAndServer()
{
    const quint32 own = quint32(QCoreApplication::applicationPid());
    const bool session = checkPortUsable(kSessionControlPort, own);
    const bool video = checkPortUsable(kVideoPort, own);
    const bool text = checkPortUsable(kTextChannelPort, own);
    const bool input = checkPortUsable(kRemoteInputPort, own);
    LOG_DEBUG() << "port_51040:" << yesNo(session) << " port_51030:" << yesNo(video)
                << " port_8121:" << yesNo(text) << " port_52020 " << yesNo(input);
    if (!session || !video) {
        mPortConflict = true;
    }
    if (!isServerAppRunning()) {
        return;
    }
    // Answered from the dialog's end: the start-up goes on meanwhile.
    mPortCheckFor = PortCheckFor::Startup;
    mCheckPortDialog.openCheck();
}

void OvelaClientMain::portCheckEnded(int result)
{
    const PortCheckFor purpose = mPortCheckFor;
    mPortCheckFor = PortCheckFor::None;
    if (purpose == PortCheckFor::TvMirror) {
        tvMirrorPortCheckEnded(result);
        return;
    }
    if (purpose != PortCheckFor::Startup) {
        return;
    }
    if (result == 1) {
        mPortConflict = false;
        takeFreedPorts();
        return;
    }
    LOG_DEBUG() << "the OvelaServer is Running ,exit";
    QTimer::singleShot(kExitDelayMs, qApp, [] {
        if (sQuitRequest) {
            sQuitRequest(0);
        } else {
            QCoreApplication::exit(0);
        }
    });
}

void OvelaClientMain::takeFreedPorts()
{
    // The built-in receiver was made with the form, before the check, and
    // found the ports held; nothing else would try them again.
    if (VideoPreviewServer *hub = VideoPreviewServer::existing()) {
        hub->startService();
    }
}

bool OvelaClientMain::isServerAppRunning() const
{
    // Looked for, not made: a probe that made the marker for a moment would
    // make a client starting at the same time take it for a receiver program.
    // Nor is its lock taken, which another user could hold for good.
    return SharedMemoryMarker::exists(QString::fromLatin1(kLocalReceiverMarker));
}

bool OvelaClientMain::isOtherInstanceRunning(const QString &exeName)
{
    return ProcessTable::firstByExeName(exeName, pid_t(QCoreApplication::applicationPid())) > 0;
}

bool OvelaClientMain::isWin8OrLater()
{
    return true;
}

bool OvelaClientMain::installVirtualAudioDriver()
{
    AudioUtils *audio = AudioUtils::instance();
    if (audio->isBusy()) {
        LOG_DEBUG() << "Install virtual audio  driver is doing,wait and return";
        return false;
    }
    if (AudioUtils::hasVirtualAudioDevice()) {
        LOG_DEBUG() << "Virtual audio driver ready.";
        return false;
    }
    LOG_DEBUG() << "Install virtual audio  driver...";
    // The device is a null sink that the sound server loads for us: there is
    // no installer to copy or run.
    const bool installed = installVirtualAudioDevice();
    LOG_DEBUG() << "Install virtual audio driver: "
                << "module-null-sink";
    if (!installed) {
        LOG_DEBUG() << "Install virtual audio driver failed: the sound server loaded no device";
        return false;
    }
    audio->startDeaultAudio();
    return true;
}

void OvelaClientMain::slotRepairTouch()
{
    LOG_DEBUG() << "remote service check run";
    if (isOtherInstanceRunning(QString::fromLatin1(kRemoteServiceName)) &&
        isOtherInstanceRunning(QString::fromLatin1(kDesktopHelperName))) {
        return;
    }
    LOG_DEBUG() << "start run remote service";
    const QString folder = sRemoteHelperFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                         : sRemoteHelperFolder;
    const QString script = folder + QString::fromLatin1(kRemoteHelperScript);
    QString failure = refusalOfHelperScript(script);
    const QString elevation = sElevationProgram.isEmpty()
                                  ? QStandardPaths::findExecutable(QStringLiteral("pkexec"))
                                  : sElevationProgram;
    if (failure.isEmpty() && elevation.isEmpty()) {
        failure = QStringLiteral("pkexec is not installed");
    }
    if (failure.isEmpty() && !HelperProcess::startDetached(elevation, QStringList{script})) {
        failure = QStringLiteral("could not start ") + elevation;
    }
    if (failure.isEmpty()) {
        LOG_DEBUG() << "success to run remote helper";
    } else {
        LOG_DEBUG() << "Failed to run remote helper:" << failure;
    }
}

void OvelaClientMain::restartApplication()
{
    LOG_INFO() << "Restarting application...";
    const QString program =
        sRestartProgram.isEmpty() ? QCoreApplication::applicationFilePath() : sRestartProgram;
    const QStringList arguments{QStringLiteral("--restart")};
    LOG_DEBUG() << "Starting new instance with args:" << arguments;
    if (!QProcess::startDetached(program, arguments)) {
        LOG_ERROR() << "Failed to start new process";
        return;
    }
    LOG_INFO() << "New process started, quitting current instance...";
    QCoreApplication::quit();
}

QString OvelaClientMain::findIpByMac(const QString &mac)
{
    if (ArpTable::normaliseMac(mac).isEmpty()) {
        return QString();
    }
    const ArpTable table =
        sNeighbourTablePath.isEmpty() ? ArpTable::read() : ArpTable::read(sNeighbourTablePath);
    return table.addressOf(mac);
}

void OvelaClientMain::checkUpdateEvent()
{
    LOG_DEBUG() << "Showing update check dialog";
    // Shown only for an answer that takes its time.
    if (mLoadingDialog) {
        mLoadingDialog->move(getCenterPos(mLoadingDialog));
        mLoadingDialog->showPageAfterWait(false);
    }
    // Without an http(s) endpoint the updater sends nothing, says so once and
    // answers with its network error.
    mUpdateManager->checkUpdate(UpdateSettings::updateAppKey(), QString::fromLatin1(kProductName),
                                UpdateSettings::updateEndpoint(), QString::fromLatin1(kVersionCode),
                                QString::fromLatin1(kVersionName));
}

void OvelaClientMain::alreadyNewestVerson()
{
    if (mLoadingDialog) {
        mLoadingDialog->reject();
    }
    showMessage(QString(), tr("The current version is the latest version"));
}

void OvelaClientMain::newVersionEvent()
{
    mAboutDialog.hide();
    if (mLoadingDialog) {
        mLoadingDialog->close();
    }
}

void OvelaClientMain::updaterNetworkErrorEvent()
{
    if (mLoadingDialog) {
        mLoadingDialog->reject();
    }
    showMessage(QString(), tr("The current update is network error!"));
}
