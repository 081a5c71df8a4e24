#pragma once

#include <QMainWindow>
#include <QString>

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

    static int getScreenMaxSide();
    static void setComplexNetworkSupport(int value);
    static bool getComplexNetworkSupport();
    static void setTvmirrorCrossNetworkMode(int value);

signals:
    // Raised when a launch request asks for a connection (to the target, or to
    // the last receiver when the target is empty).
    void connectRequested(const QString &targetIp);

private:
    void readLaunchArgument(const QString &argument);
    void connectToTargetOrLast();

    ShortcutInfor m_launch;
    QLabel *m_page = nullptr;
};
