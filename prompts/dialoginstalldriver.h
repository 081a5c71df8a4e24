#pragma once

#include "capture/driversupportcheck.h"

#include <QDialog>

#include <memory>

class QLabel;
class QPushButton;

// The extended-screen install prompt, frameless, with the support check
// (DriverSupportCheck) at hand for its owner. The main window owns one; it
// starts the installer itself when support is missing (the prompt's form is
// built all the same).
class DialogInstallDriver : public QDialog
{
    Q_OBJECT
public:
    explicit DialogInstallDriver(QWidget *parent = nullptr);
    ~DialogInstallDriver() override;

    // The questions of DriverSupportCheck, asked through the prompt's owner.
    bool isDriverInstallNeeded() { return DriverSupportCheck::isDriverInstallNeeded(); }
    static bool isVirtualMonitorAdapterListed()
    {
        return DriverSupportCheck::isVirtualMonitorAdapterListed();
    }
    // Starts "OvelaPublicExpand.exe" from the program's folder: that fixed
    // path only, as a program (no shell, no desktop services).
    void openDriverInstaller();

    static bool isRemoteServiceInstalled()
    {
        return DriverSupportCheck::isRemoteServiceInstalled();
    }
    static bool isWin10After15062() { return DriverSupportCheck::isWin10After15062(); }
    static int getDeviceClassInfo(int classIndex, int reserved, int memberIndex, char *text,
                                  int textBytes)
    {
        return DriverSupportCheck::getDeviceClassInfo(classIndex, reserved, memberIndex, text,
                                                      textBytes);
    }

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
