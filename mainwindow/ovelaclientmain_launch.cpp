// Launch requests: a receiver and an action named on the command line, in a
// desktop shortcut or by a second start of the program; the connection to
// that receiver (or the pinned one), the action once it is connected, and the
// desktop shortcut of the connected page.

#include "mainwindow/ovelaclientmain.h"

#include "chooser/startmirror.h"
#include "connection/connectserverhelper.h"
#include "core/ipv4text.h"
#include "core/loghub.h"
#include "core/secrettext.h"
#include "discovery/deviceswidget.h"
#include "settings/shortcututils.h"
#include "ui_ovelaclientmain.h"

#include <QStackedWidget>
#include <QTimer>

namespace
{
constexpr int kStartConnectDelayMs = 100;
constexpr int kInstanceConnectDelayMs = 1000;
constexpr int kLaunchActionDelayMs = 1000;

struct LaunchWord {
    const char *word;
    LaunchMode mode;
};
constexpr LaunchWord kLaunchWords[] = {
    {"sharescreen", LaunchShareScreen},
    {"tvmirror", LaunchTvMirror},
    {"shareextendscreen", LaunchShareExtendScreen},
    {"shareapp", LaunchShareApp},
    {"sharefile", LaunchShareFile},
    {"byomactivation", LaunchDizuActivation},
};
} // namespace

void OvelaClientMain::resetLaunchRequest()
{
    mLaunchRequest = ShortcutInfor{};
}

void OvelaClientMain::parseLaunchArgument(ShortcutInfor &request, const QString &argument,
                                          int index)
{
    LOG_INFO() << " i:::" << index << redactPinArguments(argument);
    // Only a whole dotted quad is a target, so the text dialled is exactly
    // the address and never a name to look up.
    if (isValidIp(argument)) {
        request.hasTarget = true;
        request.ip = argument.trimmed();
        return;
    }
    const QString folded = argument.toLower();
    for (const LaunchWord &entry : kLaunchWords) {
        if (folded == QLatin1String(entry.word)) {
            request.mode = entry.mode;
            if (entry.mode == LaunchShareApp) {
                LOG_INFO() << " cmd ShareApp";
            } else if (entry.mode == LaunchShareFile) {
                LOG_INFO() << " cmd share file";
            } else if (entry.mode == LaunchDizuActivation) {
                LOG_INFO() << " cmd byomactivation";
            }
            return;
        }
    }
    if (folded == QLatin1String("shortcut")) {
        request.fromShortcut = true;
        return;
    }
    if (folded.startsWith(QLatin1String("pin:"))) {
        const QString code = argument.mid(argument.indexOf(QLatin1Char(':')) + 1);
        if (!code.isEmpty()) {
            request.pin = code;
            LOG_DEBUG() << "get password from cmd::";
        }
    }
}

void OvelaClientMain::dealStartArgs(int argc, char **argv)
{
    resetLaunchRequest();
    for (int i = 1; i < argc; ++i) {
        parseLaunchArgument(mLaunchRequest, QString::fromUtf8(argv[i]), i);
    }
    if (mLaunchRequest.hasTarget && mNetworkUp && ui) {
        ui->stackedWidget->setCurrentWidget(ui->page_connected);
    }
    QTimer::singleShot(kStartConnectDelayMs, this, &OvelaClientMain::launchConnect);
}

void OvelaClientMain::dealInstanceMessage(const QString &text)
{
    // Ends any cast and connection, and clears the old request with it.
    disconnectServer();
    const QStringList parts = text.split(QStringLiteral("&&"));
    for (int i = 0; i < parts.size(); ++i) {
        parseLaunchArgument(mLaunchRequest, parts.at(i), i);
    }
    QTimer::singleShot(kInstanceConnectDelayMs, this, &OvelaClientMain::launchConnect);
}

void OvelaClientMain::launchConnect()
{
    if (mLaunchRequest.hasTarget && mNetworkUp) {
        ConnectServerHelper::instance()->startConnectByCmd(mLaunchRequest.ip, mLaunchRequest.pin);
    } else if (!mPinnedReceiver.ip.isEmpty() && mNetworkUp) {
        connectLastDevice();
    }
}

void OvelaClientMain::pinnedReceiverFallback()
{
    ConnectServerHelper *helper = ConnectServerHelper::instance();
    if (!mConnectedServer.ip.trimmed().isEmpty() || helper->isBusy()) {
        return;
    }
    if (!mPinnedReceiver.mac.isEmpty()) {
        const QString found = findIpByMac(mPinnedReceiver.mac);
        if (!found.isEmpty() && found.compare(mPinnedReceiver.ip, Qt::CaseInsensitive) != 0) {
            LOG_DEBUG() << "pinned receiver moved to" << found;
            devicesWidgetConnecttingEvent();
            helper->startConnectByCmd(found, QString());
            return;
        }
    }
    if (!mPinnedReceiver.name.isEmpty() && mDevicesWidget) {
        mDevicesWidget->connectListedDevice(QString(), QString(), mPinnedReceiver.name);
    }
}

void OvelaClientMain::runLaunchAction()
{
    if (mLaunchRequest.mode == LaunchNone || mConnectedServer.ip != mLaunchRequest.ip) {
        return;
    }
    if (mLaunchRequest.mode == LaunchShareExtendScreen &&
        (mProductType == 0 || !DialogInstallDriver::isWin10After15062())) {
        // Kept pending: nothing is done for it on this connection.
        return;
    }
    QTimer::singleShot(kLaunchActionDelayMs, this, &OvelaClientMain::runPendingLaunchAction);
}

void OvelaClientMain::runPendingLaunchAction()
{
    // A disconnect in between cleared the request.
    if (mLaunchRequest.mode == LaunchNone || mConnectedServer.ip != mLaunchRequest.ip) {
        return;
    }
    const LaunchMode mode = mLaunchRequest.mode;
    const QString ip = mLaunchRequest.ip;
    mLaunchRequest.mode = LaunchNone;
    switch (mode) {
    case LaunchShareScreen:
        LOG_DEBUG() << "cmd start mirror::" << ip;
        emitStatus(LayoutStatus::STATUS_START_MIRROR);
        break;
    case LaunchTvMirror:
        LOG_DEBUG() << "cmd start tv mirror::" << ip;
        on_btn_tv_mirror_clicked();
        break;
    case LaunchShareExtendScreen:
        LOG_DEBUG() << "cmd start extend mirror::" << ip;
        // No driver check here: the action is kept pending on systems
        // without the extended screen (runLaunchAction).
        selectScreenShare(ShareType::Extended);
        emitStatus(LayoutStatus::STATUS_START_MIRROR);
        break;
    case LaunchShareApp:
        LOG_DEBUG() << "cmd start application mirror::" << ip;
        // The chooser lives on the select page: shown there with its Window
        // tab, as the share card shows it (with the card's permission
        // request where the receiver wants one).
        requestScreenShareAuthorization();
        mShareType = ShareType::Window;
        setExtendScreenEnable(0);
        setDualScreenMirrorEnable(0);
        connectWindowChooser();
        if (ui && ui->selectTabBarWidget->currentSource() != SourceTab::Window) {
            ui->selectTabBarWidget->setCurrentSource(
                SourceTab::Window); // its change shows the chooser
        } else {
            onSelectTabChanged(int(SourceTab::Window));
        }
        refreshReceiverCaptions();
        refreshSharePreview();
        break;
    case LaunchShareFile:
        LOG_DEBUG() << "cmd start share file::" << ip;
        emitStatus(LayoutStatus::STATUS_SHARE_FILE);
        break;
    case LaunchDizuActivation:
        LOG_DEBUG() << "cmd byom activation::" << ip;
        break;
    default:
        break;
    }
}

void OvelaClientMain::on_btn_shortcut_clicked()
{
    setDesktopShortcut(1);
    ShortcutInfor request;
    request.fromShortcut = true;
    request.mode = LaunchShareScreen;
    const bool written =
        mShortcutWriter ? mShortcutWriter(mConnectedServer, request, false)
                        : ShortcutUtils::createShortcutWithInfor(mConnectedServer, request, false);
    if (written) {
        LOG_DEBUG() << "createShortcutWithInfor success!";
        const QString name =
            mConnectedServer.name.isEmpty() ? mConnectedServer.ip : mConnectedServer.name;
        showMessage(QString(), tr("create %1 shortcut success").arg(name));
    } else {
        LOG_DEBUG() << "createShortcutWithInfor fairl!";
        showMessage(QString(), tr("create shortcut fail"));
    }
}

void OvelaClientMain::refreshLaunchShortcut()
{
    const bool written =
        mShortcutWriter
            ? mShortcutWriter(mConnectedServer, mLaunchRequest, false)
            : ShortcutUtils::createShortcutWithInfor(mConnectedServer, mLaunchRequest, false);
    LOG_DEBUG() << (written ? "createShortcutWithInfor update success!"
                            : "createShortcutWithInfor update fairl!");
}
