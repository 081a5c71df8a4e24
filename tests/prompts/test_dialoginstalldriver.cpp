// The install prompt's size rule and the driver check's honest answers.

#include "core/screenmetrics.h"
#include "prompts/dialoginstalldriver.h"
#include "tests/support/mouseclick.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

#include <cstring>

namespace
{

TEST(DialogInstallDriver, SizeAndFontsFollowTheScreen)
{
    // A plain 4/3 step from 1920 to 2560 would turn 370 by 220 into 493 by 293, not the 485 by 285
    // expected here, so the second row is no simple multiple of the first and has to be written
    // out.
    struct Case {
        QRect screen;
        QSize size;
        int fontPixels;
    } cases[] = {{QRect(0, 0, 1920, 1080), QSize(370, 220), 15},
                 {QRect(0, 0, 2560, 1440), QSize(485, 285), 19}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.screen.width());
        // The override goes in before the dialog is built, because the size and fonts are checked
        // straight after construction, without a show.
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
    // The override is static and outlives the dialogs, so it is cleared to keep later tests from
    // measuring the last case's screen.
    ScreenMetrics::clearOverride();
}

// The English catalogue gives the prompt its texts; the title is the product
// name in every language.
TEST(DialogInstallDriver, TheFormShowsItsEnglishTexts)
{
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(":/lang/en.qm")));
    QCoreApplication::installTranslator(&english);
    {
        // The inner block destroys the dialog before the translator is removed, so no live form
        // receives the language change that the removal sends.
        DialogInstallDriver dialog;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Ovela"));
        EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("label_msg"))->text(),
                  QStringLiteral("Driver installation required for extended screen feature"));
        EXPECT_EQ(dialog.findChild<QPushButton *>(QStringLiteral("btn_cancel"))->text(),
                  QStringLiteral("Cancel"));
        EXPECT_EQ(dialog.findChild<QPushButton *>(QStringLiteral("btn_ok"))->text(),
                  QStringLiteral("Install Now"));
        EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("label_title"))->text(),
                  QStringLiteral("Kivrun"));
    }
    QCoreApplication::removeTranslator(&english);
}

TEST(DialogInstallDriver, CancelAndCloseReject)
{
    for (const char *name : {"btn_cancel", "btn_close"}) {
        SCOPED_TRACE(name);
        DialogInstallDriver dialog;
        dialog.show();
        ASSERT_TRUE(clickWithMouse(dialog.findChild<QPushButton *>(QLatin1String(name))));
        // Rejected is 0, which is also the result of a dialog that has not finished, so it takes
        // the visibility check as well to show that the click closed it.
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_FALSE(dialog.isVisible());
    }
}

// The system's answers, put in place for one test.
struct SystemAnswers {
    // The defaults describe a system where only the adapter is lacking: the service is there, the
    // version is 10 with build 19045, and the device list is empty.
    bool serviceInstalled = true;
    unsigned major = 10;
    unsigned build = 19045;
    QStringList usbDevices;
    bool classReadable = true;
    // Holds the class index of the latest device query; -1 means none was made.
    int classAsked = -1;

    // The lambdas capture this object and read its fields when they are called. A test can
    // therefore change a field after construction and the next query sees it, but the object has
    // to outlive every dialog that may ask.
    SystemAnswers()
    {
        DriverSupportQueries queries;
        queries.isRemoteServiceInstalled = [this] { return serviceInstalled; };
        queries.ntVersionNumbers = [this](unsigned *major_, unsigned *minor, unsigned *build_) {
            *major_ = major;
            *minor = 0;
            *build_ = build;
        };
        queries.deviceDescriptions = [this](int classIndex, bool *ok) {
            classAsked = classIndex;
            *ok = classReadable;
            return classReadable ? usbDevices : QStringList();
        };
        DriverSupportCheck::setSystemQueries(queries);
    }
    // The queries are static state, so an empty set replaces the lambdas before the object they
    // point to is gone.
    ~SystemAnswers() { DriverSupportCheck::setSystemQueries({}); }
};

TEST(DialogInstallDriver, InstallNeededByServiceVersionAndAdapter)
{
    const QString adapter = QStringLiteral("Ovela Virtual Monitor Assistant V4");
    // The adapter stands second, so a search that looked only at the first device would fail.
    const QStringList listed{QStringLiteral("USB Hub"), adapter};
    struct Case {
        const char *name;
        bool service;
        unsigned major;
        unsigned build;
        QStringList devices;
        bool needed;
    } cases[] = {
        {"service missing", false, 10, 19045, listed, true},
        {"service missing before Windows 10", false, 6, 7601, listed, true},
        {"15063, adapter missing", true, 10, 15063, {QStringLiteral("USB Hub")}, true},
        {"15062, adapter missing", true, 10, 15062, {}, false},
        {"15063, adapter listed", true, 10, 15063, listed, false},
        // The upper bits of the build carry flags, not the build.
        {"flags above 15063", true, 10, 0xF0000000u | 15063u, {}, true},
        {"flags above 15062", true, 10, 0xF0000000u | 15062u, {}, false},
        {"Windows 8.1", true, 6, 9600, {}, false},
        {"the same name in another case", true, 10, 19045, {adapter.toLower()}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the dialog and so destroyed after it; the answers stay valid for the
        // dialog's whole life.
        SystemAnswers system;
        system.serviceInstalled = c.service;
        system.major = c.major;
        system.build = c.build;
        system.usbDevices = c.devices;
        DialogInstallDriver dialog;
        // With flags, build 15062 reads as 0xF0003AD6. Compared unmasked it would exceed 15063,
        // and the row that expects no install would fail.
        EXPECT_EQ(dialog.isDriverInstallNeeded(), c.needed);
    }

    // The adapter list is the USB class's; one that cannot be read lists nothing.
    SystemAnswers system;
    system.usbDevices = listed;
    DialogInstallDriver dialog;
    EXPECT_TRUE(dialog.isVirtualMonitorAdapterListed());
    EXPECT_EQ(system.classAsked, 2);
    // The same dialog is asked again, so the list has to be read at each call and not kept from
    // the first one.
    system.classReadable = false;
    EXPECT_FALSE(dialog.isVirtualMonitorAdapterListed());
    // The service and version defaults ask for nothing by themselves here, so the unreadable list
    // alone makes the install needed.
    EXPECT_TRUE(dialog.isDriverInstallNeeded());
}

TEST(DialogInstallDriver, DeviceClassInfoIsCutAtTheFirstLineThatDoesNotFit)
{
    SystemAnswers system;
    char buffer[64] = {};
    // A negative first or second argument gives -1 and a null buffer gives -2. For a class that
    // cannot be read, the test asks only for some nonzero code and an empty string.
    EXPECT_EQ(DialogInstallDriver::getDeviceClassInfo(-1, 0, -1, buffer, sizeof(buffer)), -1);
    EXPECT_EQ(DialogInstallDriver::getDeviceClassInfo(2, -1, -1, buffer, sizeof(buffer)), -1);
    EXPECT_EQ(DialogInstallDriver::getDeviceClassInfo(2, 0, -1, nullptr, 64), -2);
    system.classReadable = false;
    EXPECT_NE(DialogInstallDriver::getDeviceClassInfo(2, 0, -1, buffer, sizeof(buffer)), 0);
    EXPECT_STREQ(buffer, "");
    system.classReadable = true;

    // "Hub\n" (4 bytes) and the terminator fill 5 of 8 bytes; the next line
    // does not fit, and the short one after it is not taken either.
    system.usbDevices =
        QStringList{QStringLiteral("Hub"), QStringLiteral("Camera"), QStringLiteral("A")};
    char small[8] = {};
    // A cut list still returns 0, so the caller is not told that lines are missing. Skipping
    // "Camera" and going on would have given "Hub\nA\n", which fits with its terminator in 7 of
    // the 8 bytes.
    EXPECT_EQ(DialogInstallDriver::getDeviceClassInfo(2, 0, -1, small, sizeof(small)), 0);
    EXPECT_STREQ(small, "Hub\n");

    // A list longer than 1023 characters: an adapter named after the cut
    // counts as missing.
    QStringList many;
    // Ten lines of 23 characters and forty of 24, line breaks included, make 1190, so the cut
    // falls before the adapter's line.
    for (int i = 0; i < 50; ++i) {
        many << QStringLiteral("USB Composite Device %1").arg(i);
    }
    many << QStringLiteral("Ovela Virtual Monitor Assistant V4");
    system.usbDevices = many;
    DialogInstallDriver dialog;
    EXPECT_FALSE(dialog.isVirtualMonitorAdapterListed());
    // The last ten device names and the adapter take 240 + 35 = 275 characters, well below the
    // limit, so the same adapter is found again.
    system.usbDevices = many.mid(40);
    EXPECT_TRUE(dialog.isVirtualMonitorAdapterListed());
}

// On this platform, with the real answers: no remote-control service exists,
// so an install is always reported as needed (the README says so).
TEST(DialogInstallDriver, LinuxReportsAnInstallAsNeeded)
{
    // No SystemAnswers is created here, so this test depends on the earlier ones having taken
    // their queries back in the destructor.
    DialogInstallDriver dialog;
    EXPECT_FALSE(DialogInstallDriver::isRemoteServiceInstalled());
    EXPECT_TRUE(dialog.isDriverInstallNeeded());
    // The network class holds at least the loopback interface.
    char buffer[256] = {};
    EXPECT_EQ(DialogInstallDriver::getDeviceClassInfo(3, 0, -1, buffer, sizeof(buffer)), 0);
    EXPECT_NE(std::strstr(buffer, "lo\n"), nullptr);
}

} // namespace
