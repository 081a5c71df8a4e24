#pragma once

#include "core/pinnedreceiver.h"

#include <QMainWindow>
#include <QString>
#include <QVariant>

class QLabel;

// The launch request read from the command line or from a forwarded
// instance message.
struct ShortcutInfor {
    QString targetIp; // the receiver to connect to, empty when none
    int launchMode =
        0;       // 1 share screen, 2 TV mirror, 3 extended screen, 4 window, 5 file, 6 activation
    QString pin; // the receiver password given with "pin:"
    bool fromShortcut = false;
};

// The main window. This is the shell that start-up drives: it reads launch
// requests and instance messages, and offers the settings accessors that other
// folders call through it.
class OvelaClientMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit OvelaClientMain(QWidget *parent = nullptr);
    ~OvelaClientMain() override;

    void dealStartArgs(int argc, char **argv);
    void dealInstanceMessage(const QString &text);

    const ShortcutInfor &launchRequest() const { return m_launch; }

    // Settings accessors. Each opens its INI file afresh (settings.ini, or
    // Kivrun.ini for the client name and the hotkey), so any thread may call
    // them and the next read anywhere sees a write. Missing keys read as their
    // defaults, text that is not a number as 0; writes are not checked.
    static int getScreenMaxSide();
    static bool getComplexNetworkSupport(); // true only for the value 1
    static int getDesktopShortcut();
    static int getInvateCastAutoAccept();
    static int getTouchBackEnable();
    static QString getPauseCastShortcut(); // "Ctrl+P" when empty
    static void setClientName(const QString &name);
    static void setComplexNetworkSupport(int value);
    static void setLanguage(const QString &code);
    static void setDesktopShortcut(int value);
    static void setDualScreenMirrorEnable(int value);
    static void setHardwareEncode(int value);
    static void setInvateCastAutoAccept(int value);
    static void setExtendScreenEnable(int value);
    static void setTouchBackEnable(int value);
    static void setTvmirrorCrossNetworkMode(int value);
    static void setVirtualAudioEnable(int value);
    static void setSettingsValue(const QString &key, const QVariant &value);

    // Reads the pinned receiver into mPinnedReceiver (once, at start-up).
    void loadPinnedReceiver();
    const PinnedReceiver &pinnedReceiver() const { return mPinnedReceiver; }

    // Installs the virtual audio device when it is missing; true when the
    // installer was started.
    bool installVirtualAudioDriver();

public slots:
    // Flips "touch_back_enable" (1 when it reads 0, else 0) and gTouchAble
    // with it.
    void enableTouchBack();
    // Runs the virtual audio installation first, then flips
    // "virtual_audio_enable" the same way.
    void enableVirtualSound();

signals:
    // Raised when a launch request asks for a connection (to the target, or to
    // the last receiver when the target is empty).
    void connectRequested(const QString &targetIp);

private:
    void readLaunchArgument(const QString &argument);
    void connectToTargetOrLast();

    ShortcutInfor m_launch;
    PinnedReceiver mPinnedReceiver;
    QLabel *m_page = nullptr;
};
