// The window on a desktop whose window manager reparents and composites
// (metacity), on the test's private X server, pressed and typed at through
// XTest as a person does: the first-start dialog and the password prompt
// come up above the window with the keyboard and give it back as they
// close, the casting bar stays above the window it casts, and the mirror
// view's Full Screen covers the screen. The manager stacks its frames, not
// the clients' windows: stacking is read on the frames.

#include "core/castsettings.h"
#include "core/startupservices.h"
#include "receiverview/desktop_preview_v2.h"
#include "tests/mainwindow/settingsfixture.h"

#include <QDir>
#include <QGuiApplication>
#include <QHostInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <X11/keysym.h>

#include "tests/mainwindow/desktopwindowfixture.h"

namespace
{

bool isAbove(Display *display, const QWidget *upper, const QWidget *lower)
{
    const int below = stackIndex(display, lower->winId());
    return below >= 0 && stackIndex(display, upper->winId()) > below;
}

class DesktopManagerTest : public DesktopWindowFixture
{
protected:
    void SetUp() override
    {
        DesktopWindowFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        loadLookAsMain();
    }
    // As main does it: built, its arguments, placed, shown and brought to
    // the front.
    void launch() { ASSERT_TRUE(launchAsMain(window)); }
    // Above the window in the manager's stacking, with the keyboard.
    bool isUpWithKeys(QWidget *dialog)
    {
        return dialog->isVisible() && isAbove(display, dialog, window.get()) &&
               hasKeyboard(display, dialog->winId());
    }
    std::string where(QWidget *dialog)
    {
        return "stack " + std::to_string(stackIndex(display, dialog->winId())) + " over " +
               std::to_string(stackIndex(display, window->winId())) + ", keys " +
               (hasKeyboard(display, dialog->winId()) ? "with it" : "elsewhere");
    }
    void snapshot(const char *name)
    {
        saveScreenPicture(QStringLiteral("desktopmanager_%1").arg(QLatin1String(name)));
    }
    void typeDigits(const QString &digits)
    {
        for (const QChar c : digits) {
            x.tap(XK_0 + (c.unicode() - '0'));
        }
    }
};

// A fresh home: the first-start dialog comes up over the window with the
// keyboard; Return closes it and the window has the keyboard again.
TEST_F(DesktopManagerTest, TheFirstStartDialogTakesTheKeysAndGivesThemBack)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    removeSettingsFiles();
    launch();
    DialogChangeName &rename = window->changeNameDialog();
    ASSERT_TRUE(waitUntil([&] { return rename.isVisible(); }, 5000));
    EXPECT_TRUE(waitUntil([&] { return isUpWithKeys(&rename); }, 5000)) << where(&rename);
    snapshot("first_start");
    auto *field = rename.findChild<QLineEdit *>(QStringLiteral("lineEdit"));
    ASSERT_NE(field, nullptr);
    const QString offered = field->text();
    x.tap(XK_End);
    x.tap(XK_k);
    EXPECT_TRUE(waitUntil([&] { return field->text() == offered + QLatin1Char('k'); }, 5000))
        << field->text().toStdString();
    x.tap(XK_Return);
    ASSERT_TRUE(waitUntil([&] { return !rename.isVisible(); }, 5000));
    EXPECT_EQ(CastSettings::getClientName(), offered + QLatin1Char('k'));
    EXPECT_TRUE(waitUntil([&] { return hasKeyboard(display, window->winId()); }, 5000))
        << "the window did not get the keyboard back";
}

// A receiver that asks for a password: the prompt comes up over the window
// with the keyboard, the password typed there and Return connect, and the
// window has the keyboard again.
TEST_F(DesktopManagerTest, ThePasswordPromptTakesTheKeysAndGivesThemBack)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    FakeReceiver::Options options;
    options.password = true;
    ASSERT_TRUE(startReceiver(options));
    receiver.textChannel().setAcceptedPasswords({QStringLiteral("4711")});
    launch();
    ASSERT_TRUE(waitUntil([this] { return page() == form().page_devices; }));
    // The prompt comes up during the connect: looked at and answered from
    // the window's event loop while the connect waits for it.
    bool wasUp = false;
    std::string seen;
    bool typed = false;
    QTimer answerer;
    answerer.setInterval(50);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        DialogPassword &prompt = window->passwordDialog();
        auto *input = prompt.findChild<QWidget *>(QStringLiteral("page_input"));
        if (typed || !prompt.isVisible() || !input || !input->isVisible()) {
            return;
        }
        seen = where(&prompt);
        if (!isUpWithKeys(&prompt)) {
            return;
        }
        wasUp = true;
        snapshot("password_prompt");
        typed = true;
        typeDigits(QStringLiteral("4711"));
        x.tap(XK_Return);
    });
    answerer.start();
    QTimer giveUp; // the prompt never came with the keys: closed, as Escape does
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [&] {
        if (!typed && window->passwordDialog().isVisible()) {
            window->passwordDialog().reject();
        }
    });
    giveUp.start(8000);
    ASSERT_TRUE(connectTyped());
    answerer.stop();
    EXPECT_TRUE(wasUp) << seen;
    EXPECT_EQ(window->connectedServer().password, QStringLiteral("4711"));
    EXPECT_TRUE(waitUntil([&] { return hasKeyboard(display, window->winId()); }, 5000))
        << "the window did not get the keyboard back";
}

// A window picked on the Window tab and cast: the casting bar lies above
// it, also once the person has clicked the cast window to the front.
TEST_F(DesktopManagerTest, TheCastingBarStaysAboveTheCastWindow)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const std::vector<std::unique_ptr<QWidget>> shared =
        showWindows({"Document"}, QPoint(400, 10), 0, QSize(1100, 600));
    ASSERT_TRUE(waitUntilExposed(shared));
    ASSERT_NO_FATAL_FAILURE(connectFree());
    ASSERT_NO_FATAL_FAILURE(castWindow(shared[0].get()));
    MirrorBar *bar = window->mirrorBar();
    EXPECT_TRUE(waitUntil([&] { return isAbove(display, bar, shared[0].get()); }, 5000))
        << stackIndex(display, bar->winId()) << " over " << stackIndex(display, shared[0]->winId());

    // The person clicks the cast window: the manager raises it.
    ASSERT_TRUE(clickInto(shared[0].get(), QPoint(450, 400)))
        << "the click did not bring the cast window forward";
    QTest::qWait(300);
    EXPECT_TRUE(isAbove(display, bar, shared[0].get()))
        << stackIndex(display, bar->winId()) << " over " << stackIndex(display, shared[0]->winId());
    snapshot("casting_bar_over_the_cast_window");
}

// The mirror view's Full Screen, pressed with the pointer: the view covers
// the whole screen, its frame included.
TEST_F(DesktopManagerTest, TheMirrorViewsFullScreenCoversTheScreen)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(openMirrorView(true));
    auto *view = dynamic_cast<desktop_preview_v2 *>(window->previewControl());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(clickWithMouse(form().actionFullScreenButton_2));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const auto frameRect = [&] {
        const unsigned long frame = topLevelOf(display, view->winId());
        Window root = 0;
        int fx = 0;
        int fy = 0;
        unsigned int width = 0;
        unsigned int height = 0;
        unsigned int border = 0;
        unsigned int depth = 0;
        if (!frame ||
            !XGetGeometry(display, frame, &root, &fx, &fy, &width, &height, &border, &depth)) {
            return QRect();
        }
        return QRect(fx, fy, int(width), int(height));
    };
    EXPECT_TRUE(waitUntil(
        [&] {
            return view->isWindow() && view->isVisible() && frameRect().contains(screen) &&
                   QRect(view->mapToGlobal(QPoint(0, 0)), view->size()).contains(screen);
        },
        5000))
        << "frame " << frameRect().x() << "," << frameRect().y() << " " << frameRect().width()
        << "x" << frameRect().height();
    EXPECT_TRUE(waitUntil([&] { return isAbove(display, view, window.get()); }, 5000))
        << "the view lies under the window: " << stackIndex(display, view->winId()) << " under "
        << stackIndex(display, window->winId());
    snapshot("mirror_full_screen");
    view->stopPreview();
}

} // namespace
