#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

// What the driver check asks of the system. An empty member stands for the
// real query: the systemd unit of the service, the fixed Windows version the
// platform reports, and the device lists of sysfs and /proc.
struct DriverSupportQueries {
    std::function<bool()> isRemoteServiceInstalled;
    // As RtlGetNtVersionNumbers fills them (the build's upper bits carry flags).
    std::function<void(unsigned *major, unsigned *minor, unsigned *build)> ntVersionNumbers;
    // presentDeviceDescriptions() of platform/deviceclasslist.h.
    std::function<QStringList(int classIndex, bool *ok)> deviceDescriptions;
};

// The extended-screen support check and its frameless install prompt. The
// main window owns one; it starts the installer itself when support is
// missing (the prompt's form is built all the same).
class DialogInstallDriver : public QDialog
{
    Q_OBJECT
public:
    explicit DialogInstallDriver(QWidget *parent = nullptr);
    ~DialogInstallDriver() override;

    // The remote-control service is missing, or (Windows 10 build 15063 and
    // later) the virtual monitor's adapter is not among the USB devices.
    bool isDriverInstallNeeded();
    static bool isVirtualMonitorAdapterListed();
    // Starts "OvelaPublicExpand.exe" from the program's folder: that fixed
    // path only, as a program (no shell, no desktop services).
    void openDriverInstaller();

    static bool isRemoteServiceInstalled();
    static bool isWin10After15062();
    // Appends a line per present device of the class to text (at most
    // textBytes bytes with the terminating zero): the list is cut at the
    // first line that does not fit. -1 for class or reserved -1, -2 for a
    // null text, else 0 or an error code.
    static int getDeviceClassInfo(int classIndex, int reserved, int memberIndex, char *text,
                                  int textBytes);

    // Tests: the system's answers (not thread-safe; set while no check runs).
    static void setSystemQueries(DriverSupportQueries queries);

protected:
    void paintEvent(QPaintEvent *event) override;

private slots:
    void on_btn_ok_clicked();
    void on_btn_cancel_clicked();
    void on_btn_close_clicked();

private:
    struct Form;
    std::unique_ptr<Form> m_form;
};
