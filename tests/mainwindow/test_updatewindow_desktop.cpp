// The update progress window on a desktop whose window manager reparents and
// composites (metacity), with a system tray (trayer), in the program's own
// order: the about dialog's update button, Upgrade in the offer of a TLS
// update server on loopback, then Escape through XTest on the progress
// window, while the download runs and once it has failed. The main window is
// hidden meanwhile: Escape ends the client as the window's Cancel does, and
// until then the progress window stays on screen, so there is never a
// running client with no window. Each of the update windows, while it is the
// only window of the client on screen, left every way a person or another
// program can: Escape, the manager's close, Alt+F4, destroyed from outside;
// after each the client has ended or its main window is mapped again.

#include "core/settingsfiles.h"
#include "settings/update/downloadmanagerhttp.h"
#include "tests/support/scriptedhttpserver.h"
#include "tests/support/testcertificate.h"
#include "tests/support/trayhost.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>

#include <X11/keysym.h>

#include "tests/mainwindow/desktopwindowfixture.h"
#include "tests/mainwindow/openabout.h"
#include "tests/mainwindow/waysout.h"

namespace
{

const char kUpdateIp[] = "127.0.36.9";

QWidget *shownTopLevel(const char *name)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QLatin1String(name) && top->isVisible()) {
            return top;
        }
    }
    return nullptr;
}

class UpdateWindowDesktopTest : public DesktopWindowFixture
{
protected:
    static void SetUpTestSuite()
    {
        s_certificate = new TestCertificate(makeTestCertificate(QString::fromLatin1(kUpdateIp)));
        trustOnly(s_certificate->certificate);
    }
    void SetUp() override
    {
        DesktopWindowFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        // A desktop's tray, as a person has one: the client's icon docks
        // there and is no window a person gets back to the client by.
        ASSERT_TRUE(tray.start(QString::fromLocal8Bit(qgetenv("DISPLAY"))))
            << tray.errorString().toStdString();
        ASSERT_TRUE(server.listenTlsOn(kUpdateIp, s_certificate->certificate, s_certificate->key));
        SettingsFiles::writeSetting(QStringLiteral("update_endpoint"),
                                    server.url(QStringLiteral("/app_update.php")));
    }
    void TearDown() override
    {
        DesktopWindowFixture::TearDown();
        tray.stop();
        QDir folder(DownloadManagerHTTP::downloadFolder());
        for (const QString &name : folder.entryList({QStringLiteral("Ovela_*")}, QDir::Files)) {
            folder.remove(name);
        }
    }
    // The server offers a package and answers its requests with `package`.
    void offer(std::function<ScriptedReply(const ScriptedRequest &)> package)
    {
        const QByteArray packageUrl = server.url(QStringLiteral("/Kivrun_4.7.deb")).toUtf8();
        server.setHandler([packageUrl, package](const ScriptedRequest &request) {
            if (request.target == "/app_update.php") {
                ScriptedReply reply;
                reply.body = R"({"code":0,"needUpdate":true,"versionCode":"99999",)"
                             R"("updateInfo":"4.7","packageUrl":")" +
                             packageUrl + R"(","md5Code":"0123456789abcdef0123456789abcdef"})";
                return reply;
            }
            return package(request);
        });
    }
    // The about dialog opened from the settings panel, its update button
    // pressed: the offer up.
    QWidget *askForUpdate()
    {
        EXPECT_TRUE(openAboutByMouse(*window));
        auto *update = window->aboutDialog().findChild<QPushButton *>(QStringLiteral("btn_update"));
        EXPECT_TRUE(waitUntil([&] { return update && update->isVisible(); }));
        EXPECT_TRUE(clickWithMouse(update));
        EXPECT_TRUE(
            waitUntil([] { return shownTopLevel("UpdateMessageDialog") != nullptr; }, 15000))
            << "no offer came";
        return shownTopLevel("UpdateMessageDialog");
    }
    // The offer taken, Upgrade: the progress window up.
    QWidget *upgrade()
    {
        QWidget *prompt = askForUpdate();
        EXPECT_TRUE(prompt && clickWithMouse(prompt->findChild<QPushButton *>("BtnOk")));
        EXPECT_TRUE(waitUntil([] { return shownTopLevel("UpdateProgressDialog") != nullptr; }));
        return shownTopLevel("UpdateProgressDialog");
    }
    // Escape on the progress window, as a person presses it.
    void escapeOn(QWidget *progress)
    {
        ASSERT_TRUE(waitUntil(
            [&] {
                progress->activateWindow();
                return progress->isActiveWindow();
            },
            5000))
            << "the progress window never had the keyboard";
        x.tap(XK_Escape);
    }
    int ends() const { return log->count(QStringLiteral("Application exit requested")); }

    static TestCertificate *s_certificate;
    ScriptedHttpServer server;
    TrayHost tray;
};
TestCertificate *UpdateWindowDesktopTest::s_certificate = nullptr;

// Escape while the package comes slowly, and Escape once its download has
// failed: each ends the client as Cancel does, with the progress window
// still on screen, never a hidden client left running.
TEST_F(UpdateWindowDesktopTest, EscapeOnTheProgressWindowEndsTheClientAsCancelDoes)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const struct {
        const char *name;
        bool failed;
    } cases[] = {{"during the download", false}, {"after Download failed", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        offer([failed = c.failed](const ScriptedRequest &request) {
            if (failed) {
                ScriptedReply reply;
                reply.status = 404;
                reply.reason = "Not Found";
                return reply;
            }
            ScriptedFile slow(QByteArray(2000000, 'p'));
            slow.stallAfter = 1000;
            slow.stallMs = 60000;
            return ScriptedHttpServer::fileReply(request, slow);
        });
        ASSERT_TRUE(launchAsMain(window));
        const int endsBefore = ends();
        QWidget *progress = upgrade();
        ASSERT_NE(progress, nullptr);
        EXPECT_FALSE(window->isVisible()) << "the main window stays during the update";
        auto *label = progress->findChild<QLabel *>(QStringLiteral("progressLable"));
        ASSERT_NE(label, nullptr);
        if (c.failed) {
            ASSERT_TRUE(waitUntil([&] {
                return label->text() == QLatin1String("Download failed") ||
                       label->text() == QLatin1String("DownloadError");
            })) << label->text().toStdString();
        } else {
            ASSERT_TRUE(waitUntil([&] { return server.requestCount("GET") > 0; }));
        }
        saveScreenPicture(QStringLiteral("updatewindow_progress_%1").arg(c.failed ? 1 : 2));
        ASSERT_NO_FATAL_FAILURE(escapeOn(progress));
        EXPECT_TRUE(waitUntil([&] { return ends() == endsBefore + 1; }, 5000))
            << "Escape did not end the client";
        EXPECT_TRUE(progress->isVisible()) << "the client went on with no window on screen";
        progress->hide();
        window.reset();
    }
}

// Every update window that can be the only one on screen, left every way:
// the offer's Escape is its Cancel (the main window back); its close, by the
// manager, Alt+F4 or another program, ends the client as its close does; the
// progress window ends the client every way. Never a running client with
// nothing mapped.
TEST_F(UpdateWindowDesktopTest, NoWayOutOfAnUpdateWindowLeavesAClientWithoutAWindow)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    enum class Then { Ends, MainWindowBack };
    const struct {
        const char *name;
        bool progress;
        WayOut way;
        Then then;
    } cases[] = {
        {"offer, Escape", false, WayOut::Escape, Then::MainWindowBack},
        {"offer, the manager's close", false, WayOut::ManagerClose, Then::Ends},
        {"offer, Alt+F4", false, WayOut::AltF4, Then::Ends},
        {"offer, destroyed from outside", false, WayOut::DestroyedOutside, Then::Ends},
        {"progress, Escape", true, WayOut::Escape, Then::Ends},
        {"progress, the manager's close", true, WayOut::ManagerClose, Then::Ends},
        {"progress, Alt+F4", true, WayOut::AltF4, Then::Ends},
        {"progress, destroyed from outside", true, WayOut::DestroyedOutside, Then::Ends},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        offer([](const ScriptedRequest &request) {
            ScriptedFile slow(QByteArray(2000000, 'p'));
            slow.stallAfter = 1000;
            slow.stallMs = 60000;
            return ScriptedHttpServer::fileReply(request, slow);
        });
        ASSERT_TRUE(launchAsMain(window));
        const int endsBefore = ends();
        QWidget *shown = nullptr;
        if (c.progress) {
            shown = upgrade();
            ASSERT_TRUE(waitUntil([&] { return server.requestCount("GET") > 0; }));
        } else {
            shown = askForUpdate();
        }
        ASSERT_NE(shown, nullptr);
        ASSERT_TRUE(waitUntil([&] { return isViewable(display, shown->winId()); }, 5000));
        // The update window is the client's one window on screen.
        ASSERT_TRUE(waitUntil([&] { return !isViewable(display, window->winId()); }, 5000));
        ASSERT_NO_FATAL_FAILURE(leaveWindow(display, x, shown, c.way));
        const auto mainMapped = [&] { return isViewable(display, window->winId()); };
        EXPECT_TRUE(waitUntil([&] { return ends() > endsBefore || mainMapped(); }, 5000))
            << "the client runs on with no window";
        if (c.then == Then::Ends) {
            EXPECT_EQ(ends(), endsBefore + 1) << "the client did not end";
        } else {
            EXPECT_TRUE(mainMapped()) << "the main window did not come back";
            EXPECT_EQ(ends(), endsBefore) << "the client ended";
        }
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->objectName().startsWith(QLatin1String("Update"))) {
                top->hide();
            }
        }
        window.reset();
    }
}

} // namespace
