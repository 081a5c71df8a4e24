// The install prompt's size rule and the driver check's honest answers.

#include "capture/dialoginstalldriver.h"
#include "core/screenmetrics.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstring>

namespace
{

TEST(DialogInstallDriver, SizeAndFontsFollowTheScreen)
{
    // Neither size follows from plain scaling: the larger screen is 4/3 as wide, yet 370 * 4/3 is
    // about 493 where 485 is expected, and 15 * 4/3 is 20 where 19 is.
    struct Case {
        QRect screen;
        QSize size;
        int fontPixels;
    } cases[] = {{QRect(0, 0, 1920, 1080), QSize(370, 220), 15},
                 {QRect(0, 0, 2560, 1440), QSize(485, 285), 19}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.screen.width());
        // Set before the dialog is built, since its size is read straight after construction,
        // without a show().
        ScreenMetrics::setOverride(c.screen);
        DialogInstallDriver dialog;
        EXPECT_EQ(dialog.size(), c.size);
        for (const char *name : {"label_msg", "label_title", "btn_ok", "btn_cancel"}) {
            auto *widget = dialog.findChild<QWidget *>(QLatin1String(name));
            ASSERT_NE(widget, nullptr) << name;
            EXPECT_EQ(widget->font().pixelSize(), c.fontPixels) << name;
        }
        EXPECT_TRUE(dialog.isModal());
        EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("label_title"))->text(),
                  QStringLiteral("Kivrun"));
    }
    // The override is static and outlives the dialogs, so it must not reach later tests.
    ScreenMetrics::clearOverride();
}

TEST(DialogInstallDriver, CancelAndCloseReject)
{
    for (const char *name : {"btn_cancel", "btn_close"}) {
        SCOPED_TRACE(name);
        DialogInstallDriver dialog;
        dialog.show();
        dialog.findChild<QPushButton *>(QLatin1String(name))->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        // A new QDialog's result is already Rejected, so it is the visibility check that shows the
        // click closed it.
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST(DialogInstallDriver, DeviceClassInfoArguments)
{
    char buffer[64] = {};
    // A negative first or second argument gives -1 and a null buffer -2. The third argument is -1
    // in the successful calls too, so that value is accepted.
    EXPECT_EQ(DialogInstallDriver::getDeviceClassInfo(-1, 0, -1, buffer, sizeof(buffer)), -1);
    EXPECT_EQ(DialogInstallDriver::getDeviceClassInfo(2, -1, -1, buffer, sizeof(buffer)), -1);
    EXPECT_EQ(DialogInstallDriver::getDeviceClassInfo(2, 0, -1, nullptr, 64), -2);
    // The network class always holds the loopback interface; a tiny buffer
    // keeps its terminator and drops what does not fit.
    EXPECT_EQ(DialogInstallDriver::getDeviceClassInfo(3, 0, -1, buffer, sizeof(buffer)), 0);
    EXPECT_NE(std::strstr(buffer, "lo\n"), nullptr);
    char tiny[3] = {};
    EXPECT_EQ(DialogInstallDriver::getDeviceClassInfo(3, 0, -1, tiny, sizeof(tiny)), 0);
    // Three bytes leave room for two characters, so "lo\n" cannot fit whole, and the call still
    // returns 0.
    EXPECT_LT(std::strlen(tiny), sizeof(tiny));
}

TEST(DialogInstallDriver, LinuxReportsAnInstallAsNeeded)
{
    // No remote-control service exists here, and no adapter of the driver.
    DialogInstallDriver dialog;
    EXPECT_FALSE(DialogInstallDriver::isRemoteServiceInstalled());
    EXPECT_TRUE(DialogInstallDriver::isWin10After15062());
    EXPECT_FALSE(dialog.isVirtualMonitorAdapterListed());
    // The version check passes, so the missing service and adapter decide the answer.
    EXPECT_TRUE(dialog.isDriverInstallNeeded());
}

} // namespace
