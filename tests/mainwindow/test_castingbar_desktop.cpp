// The casting bar on people's desktops: under each reparenting window
// manager (openbox, metacity, mutter, xfwm4) a window picked on the Window
// tab is cast; the bar is on screen and above the cast window when the cast
// starts, after the person clicks into that window with the pointer, and
// after the main window is minimised, cast after cast. Under those and the
// tiling managers (i3, bspwm) the keyboard stays with the cast window, the
// bar floats at its own size, Switch Source offers none of the client's own
// windows, and Pause Sharing on the live preview leaves the keyboard in the
// bar. Under all of them and metacity without its compositor, a screen cast
// runs while a full-screen program of another process is in front with the
// keyboard: the bar is on the screen, read from its pixels, and the keys go
// to the program. The manager stacks its frames, not the clients' windows:
// stacking is read on the frames.

#include "chooser/startmirror.h"
#include "mainwindow/keyboardowner.h"
#include "tests/support/daemonprocess.h"
#include "tests/support/paramname.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>

#include <X11/keysym.h>

#include "tests/mainwindow/desktopwindowfixture.h"
#include "tests/support/typedtextprogram.h"

namespace
{

// Shown by the manager: viewable and not minimised (a compositing manager
// may keep a minimised window mapped and only mark it hidden).
bool isShown(Display *display, unsigned long window)
{
    return isViewable(display, window) &&
           !holds(atomList(display, window, "_NET_WM_STATE"), "_NET_WM_STATE_HIDDEN");
}

class CastingBarDesktopTest : public DesktopWindowFixture,
                              public ::testing::WithParamInterface<PrivateWindowManager::Kind>
{
protected:
    PrivateWindowManager::Kind managerKind() const override { return GetParam(); }
    bool barAbove(QWidget *cast)
    {
        const int below = stackIndex(display, cast->winId());
        return below >= 0 && stackIndex(display, bar()->winId()) > below;
    }
    // On screen, whole and above the cast window.
    bool barUp(QWidget *cast)
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        return bar()->isVisible() && isShown(display, bar()->winId()) &&
               screen.contains(bar()->frameGeometry()) && barAbove(cast);
    }
    std::string where(QWidget *cast)
    {
        return "bar at stack " + std::to_string(stackIndex(display, bar()->winId())) +
               " over the cast window's " + std::to_string(stackIndex(display, cast->winId())) +
               (isShown(display, bar()->winId()) ? ", shown" : ", not shown") + ", state " +
               joined(netWmState(display, bar()->winId()));
    }
    MirrorBar *bar() { return window->mirrorBar(); }
    void snapshot(const std::string &what)
    {
        saveScreenPicture(QString::fromStdString(
            "castingbar_" + PrivateWindowManager::name(GetParam()) + "_" + what));
    }
};

// Two casts of one window: each time the bar is up as the cast starts, after
// a click into the cast window and after the main window is minimised; it is
// a window of its own that the manager does not manage (so none minimises
// it with the client's group, lifts a window over it or lists it on a
// taskbar).
TEST_P(CastingBarDesktopTest, TheBarStaysOnScreenAndAboveTheCastWindow)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const std::vector<std::unique_ptr<QWidget>> shared =
        showWindows({"Document"}, QPoint(400, 10), 0, QSize(1100, 600));
    ASSERT_TRUE(waitUntilExposed(shared));
    QWidget *cast = shared[0].get();
    ASSERT_NO_FATAL_FAILURE(connectFree());
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(castWindow(cast));
        EXPECT_TRUE(waitUntil([&] { return barUp(cast); }, 5000)) << where(cast);
        Window transientFor = 0;
        EXPECT_FALSE(XGetTransientForHint(display, bar()->winId(), &transientFor))
            << "the bar is transient for " << transientFor;
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(display, bar()->winId(), &attributes));
        EXPECT_TRUE(attributes.override_redirect) << "the manager manages the bar";
        snapshot("cast_start_" + std::to_string(round));

        // The person clicks into the cast window: the manager raises it and
        // gives it the keyboard, twice.
        for (int click = 0; click < 2; ++click) {
            ASSERT_TRUE(clickInto(cast, QPoint(300 + 200 * click, 400)))
                << "the click did not bring the cast window forward";
            QTest::qWait(300);
            EXPECT_TRUE(barUp(cast)) << where(cast);
        }
        snapshot("after_click_" + std::to_string(round));

        // The main window minimised as the manager does it on request.
        XIconifyWindow(display, window->winId(), DefaultScreen(display));
        XSync(display, False);
        ASSERT_TRUE(waitUntil([&] { return !isShown(display, window->winId()); }, 5000))
            << "the main window was not minimised: state "
            << joined(netWmState(display, window->winId())) << "actions "
            << joined(atomList(display, window->winId(), "_NET_WM_ALLOWED_ACTIONS"));
        QTest::qWait(300);
        EXPECT_TRUE(barUp(cast)) << where(cast);

        ASSERT_TRUE(stopByBar());
        EXPECT_TRUE(waitUntil([&] { return !bar()->isVisible(); }));
        // Back from the taskbar, as a person brings it (the manager's own
        // activation, which also ends the minimised state).
        window->showNormal();
        bringWindowToFront(window->winId(), false);
        ASSERT_TRUE(waitUntil([&] { return isShown(display, window->winId()); }, 5000));
    }
}

std::string text(const QRect &rect)
{
    return std::to_string(rect.width()) + "x" + std::to_string(rect.height()) + "+" +
           std::to_string(rect.x()) + "+" + std::to_string(rect.y());
}

class CastingBarKeyboardTest : public CastingBarDesktopTest
{
protected:
    // The person clicks the widget with the real pointer.
    void pointerClick(QWidget *target)
    {
        const QPoint centre = target->mapToGlobal(target->rect().center());
        x.moveTo(centre.x(), centre.y());
        x.click(1);
    }
    bool barItemsShown()
    {
        for (const char *item : {"widget_main_2", "widget_main_3", "widget_main_4", "widget_main_5",
                                 "widget_main_7"}) {
            QWidget *found = bar()->findChild<QWidget *>(QLatin1String(item));
            if (!found || !found->isVisible()) {
                return false;
            }
        }
        return true;
    }
};

// One window cast, in the program's own order, through what a person does
// with it: the keys typed after the start reach the cast window (the bar
// keeps its items: Right and Return do not fold it); the bar is its own
// 556x40 strip at the top centre and the cast window keeps its size, also
// under a tiling manager; the bar's Source lists none of the client's own
// windows; Pause Sharing pressed on the live preview leaves the keyboard in
// the bar, within the client.
TEST_P(CastingBarKeyboardTest, TheKeyboardAndTheBarAreWhereThePersonExpects)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    QLineEdit cast;
    cast.setWindowTitle(QStringLiteral("Slides"));
    cast.setGeometry(QRect(QPoint(400, 200), QSize(900, 500)));
    passForAnotherProgram(cast.winId());
    cast.show();
    ASSERT_TRUE(waitUntil([&] { return cast.windowHandle()->isExposed(); }));
    ASSERT_NO_FATAL_FAILURE(connectFree());
    // Once the manager has laid the windows out (a tiling one side by side):
    // the cast window's place, read every 100 ms, the same three times.
    QRect laidOut = rootGeometry(display, cast.winId());
    int still = 0;
    QElapsedTimer laying;
    laying.start();
    while (still < 2 && laying.elapsed() < 10000) {
        QTest::qWait(100);
        const QRect now = rootGeometry(display, cast.winId());
        still = now == laidOut ? still + 1 : 0;
        laidOut = now;
    }
    ASSERT_EQ(still, 2) << "the cast window never held still: " << text(laidOut);
    const QSize castSize = laidOut.size();
    ASSERT_NO_FATAL_FAILURE(castWindow(&cast));
    snapshot("keyboard_cast_start");

    // The presenter's keys go to the slides, not to the bar.
    EXPECT_TRUE(waitUntil([&] { return hasKeyboard(display, cast.winId()); }, 10000))
        << "the cast window did not get the keyboard";
    EXPECT_FALSE(hasKeyboard(display, bar()->winId()));
    x.tap(XK_a);
    x.tap(XK_b);
    x.tap(XK_Right);
    x.tap(XK_Return);
    EXPECT_TRUE(waitUntil([&] { return cast.text() == QLatin1String("ab"); }))
        << "typed: " << cast.text().toStdString();
    EXPECT_TRUE(barItemsShown()) << "the bar folded";
    {
        XWMHints *hints = XGetWMHints(display, bar()->winId());
        ASSERT_NE(hints, nullptr);
        EXPECT_TRUE((hints->flags & InputHint) && !hints->input)
            << "the manager may hand the bar the keyboard";
        XFree(hints);
        // Nor the focus for it to take (ICCCM's globally active model): the
        // bar would not take it, and the keyboard would go nowhere.
        const std::vector<std::string> protocols =
            atomList(display, bar()->winId(), "WM_PROTOCOLS");
        EXPECT_FALSE(holds(protocols, "WM_TAKE_FOCUS")) << joined(protocols);
    }

    // Its own size at the top centre, untiled and unframed under every
    // manager; the cast window's size is left alone.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize barSize(556 * screen.width() / 1920, 40 * screen.width() / 1920);
    EXPECT_TRUE(waitUntil([&] {
        const QRect at = rootGeometry(display, bar()->winId());
        return at.size() == barSize && at.y() == 0 &&
               qAbs(at.center().x() - screen.center().x()) <= 2;
    })) << "the bar is at "
        << text(rootGeometry(display, bar()->winId()));
    EXPECT_EQ(rootGeometry(display, cast.winId()).size(), castSize)
        << "the cast window now " << text(rootGeometry(display, cast.winId()));

    // Switch Source: the chooser offers no window of the client's own. The
    // scan the page starts has ended once its last word, queued behind the
    // windows it listed, is here.
    std::atomic<int> scansEnded{0};
    QObject scans;
    QObject::connect(
        form().widget_45Page1, &StartMirror::signalUpdateListPos, &scans,
        [&scansEnded] { ++scansEnded; }, Qt::QueuedConnection);
    ASSERT_TRUE(clickBarItem("widget_main_4"));
    ASSERT_EQ(page(), form().page_select);
    QList<HWND> own;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top != &cast && top->internalWinId() != 0) {
            own << HWND(top->internalWinId());
        }
    }
    bool listedCast = false;
    ASSERT_TRUE(waitUntil([&] {
        listedCast = false;
        for (MirrorItem *item : form().widget_45Page1->findChildren<MirrorItem *>()) {
            listedCast = listedCast || item->sourceWindow() == HWND(cast.winId());
        }
        return listedCast;
    })) << "the chooser does not list the cast window";
    ASSERT_TRUE(waitUntil([&] { return scansEnded.load() > 0; })) << "the scan never ended";
    for (MirrorItem *item : form().widget_45Page1->findChildren<MirrorItem *>()) {
        EXPECT_FALSE(own.contains(item->sourceWindow()))
            << "the chooser offers the client's own window " << item->sourceWindow() << " ("
            << (item->sourceWindow() == HWND(bar()->winId()) ? "the casting bar" : "another")
            << ")";
    }
    snapshot("keyboard_switch_source");
    // Start Sharing keeps the running cast.
    ASSERT_TRUE(clickWithMouse(form().startSharingButton));
    ASSERT_TRUE(waitUntil([this] { return page() == form().page_live_preview; }, 15000));

    // Pause Sharing on the live preview, pressed with the real pointer in the
    // shown window: the window goes, the keyboard stays in the client's bar.
    window->showNormal();
    bringWindowToFront(window->winId(), false);
    ASSERT_TRUE(waitUntil(
        [&] { return isShown(display, window->winId()) && window->isActiveWindow(); }, 10000))
        << "the main window did not come back";
    QTest::qWait(300);
    pointerClick(form().actionPauseSharingButton);
    ASSERT_TRUE(waitUntil([&] { return form().actionPauseSharingButton->isChecked(); }))
        << "the press did not pause";
    if (PrivateWindowManager::tiles(GetParam())) {
        // A tiling manager minimises nothing: the window stays, with the keys,
        // once the keyboard's owner has no step left to take.
        auto *keyboard = window->findChild<KeyboardOwner *>();
        ASSERT_NE(keyboard, nullptr);
        const QList<QTimer *> steps = keyboard->findChildren<QTimer *>();
        ASSERT_FALSE(steps.isEmpty());
        ASSERT_TRUE(waitUntil(
            [&steps] {
                return std::none_of(steps.begin(), steps.end(),
                                    [](const QTimer *timer) { return timer->isActive(); });
            },
            10000));
        EXPECT_TRUE(isShown(display, window->winId()) && hasKeyboard(display, window->winId()))
            << "the keyboard left the client";
    } else {
        EXPECT_TRUE(waitUntil([&] { return hasKeyboard(display, bar()->winId()); }, 10000))
            << "the bar did not get the keyboard";
    }
    snapshot("keyboard_paused");
    ASSERT_TRUE(stopByBar());
}

// The colour that the full-screen programs below fill the screen with.
constexpr QRgb kProgramColour = 0xFF208040;
// The Stop item's own colour, opaque over every body look.
constexpr QRgb kStopColour = 0xFFA50C2E;

bool near(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b)) < 48;
}

class CastingBarOverFullScreenTest : public CastingBarKeyboardTest
{
protected:
    // A full-screen program of another process (an xterm filled with
    // kProgramColour) that a person types into; true once it covers the
    // screen. It maps full screen, as a player does, and where that is not
    // granted (xterm's own request is lost on i3) asks the manager once
    // shown, as programs do.
    bool startFullScreen(TypedTextProgram *program, const char *title)
    {
        if (!program->start(display, qEnvironmentVariable("DISPLAY"), TypedTextProgram::Kind::Xterm,
                            title, {"-fullscreen", "-bg", "rgb:20/80/40", "-fg", "rgb:20/80/40"})) {
            ADD_FAILURE() << title << " did not show";
            return false;
        }
        // Its frame, where the manager keeps one (i3 keeps a border inside).
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const auto covered = [&] {
            return rootGeometry(display, topLevelOf(display, program->window()));
        };
        if (!waitUntil([&] { return covered() == screen; }, 2000)) {
            askManager(display, program->window(), "_NET_WM_STATE", 1,
                       XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
        }
        if (!waitUntil([&] { return covered() == screen; }, 10000)) {
            ADD_FAILURE() << title << " is not full screen: " << text(covered());
            return false;
        }
        return true;
    }
    // The person goes to the program: a click where it is seen (off the bar
    // and the client's windows), or where the manager gives no keyboard on a
    // click (bspwm as it comes) or the program is not seen, the task
    // switcher's pick (a pager's activation). True once it has the keys.
    bool goTo(const TypedTextProgram &program)
    {
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        for (const QPoint &point : {QPoint(300, 700), QPoint(3, screen.height() / 2),
                                    QPoint(screen.width() - 4, screen.height() - 4)}) {
            if (near(screen.pixel(point), kProgramColour)) {
                x.moveTo(point.x(), point.y());
                x.click(1);
                break;
            }
        }
        if (waitUntil([&] { return hasKeyboard(display, program.window()); }, 1500)) {
            return true;
        }
        askManager(display, program.window(), "_NET_ACTIVE_WINDOW", 2, CurrentTime);
        return waitUntil([&] { return hasKeyboard(display, program.window()); }, 5000);
    }
    // What the screen shows where the bar's Stop item lies, at the screen's
    // edges, away from the bar and the client's windows (bspwm keeps the
    // main window tiled within gaps), and where the main window lies, as a
    // person sees it.
    struct Seen {
        int stopShare = 0; // per cent of the item showing the item's colour
        bool programAround = false;
        // Where the main window lies (tiled, where the manager minimises
        // nothing), the program is seen over it.
        bool programOverMain = false;
    };
    Seen seen()
    {
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        QWidget *stop = bar()->findChild<QWidget *>(QStringLiteral("widget_main_2"));
        const QRect item(stop->mapToGlobal(QPoint(0, 0)), stop->size());
        const QRect inner = item.adjusted(item.width() / 5, item.height() / 5, -item.width() / 5,
                                          -item.height() / 5);
        int matching = 0;
        for (int y = inner.top(); y <= inner.bottom(); ++y) {
            for (int x = inner.left(); x <= inner.right(); ++x) {
                matching += near(screen.pixel(x, y), kStopColour) ? 1 : 0;
            }
        }
        Seen result;
        result.stopShare = 100 * matching / qMax(1, inner.width() * inner.height());
        result.programAround =
            near(screen.pixel(3, screen.height() / 2), kProgramColour) &&
            near(screen.pixel(screen.width() - 4, screen.height() - 4), kProgramColour);
        const QPoint main = window->mapToGlobal(window->rect().center());
        result.programOverMain = near(screen.pixel(main), kProgramColour);
        return result;
    }
    // The bar is seen over the program in front, now and a moment later.
    void expectBarSeen(const std::string &step)
    {
        SCOPED_TRACE(step);
        Seen now;
        const bool came = waitUntil(
            [&] {
                now = seen();
                return now.programAround && now.programOverMain && now.stopShare > 50;
            },
            5000);
        snapshot("fullscreen_" + step);
        EXPECT_TRUE(came) << "program in front: " << now.programAround << ", over the main window "
                          << now.programOverMain << ", bar's Stop seen on " << now.stopShare
                          << "% of it";
        QTest::qWait(500);
        now = seen();
        EXPECT_TRUE(now.programAround && now.programOverMain && now.stopShare > 50)
            << "a moment later: program in front " << now.programAround << ", over the main window "
            << now.programOverMain << ", Stop seen on " << now.stopShare << "%";
    }
    // Keys typed now go to the program and never to the bar.
    void expectKeysIn(const TypedTextProgram &program, unsigned long first, unsigned long second,
                      const QString &typed)
    {
        EXPECT_FALSE(hasKeyboard(display, bar()->winId()));
        const bool programHadKeys = hasKeyboard(display, program.window());
        x.tap(first);
        x.tap(second);
        EXPECT_TRUE(waitUntil([&] { return program.typed() == typed; }, 5000))
            << "the program got \"" << program.typed().toStdString() << "\"; it "
            << (programHadKeys ? "had" : "had not") << " the keyboard before the keys, and "
            << (hasKeyboard(display, program.window()) ? "has" : "has not") << " it now";
    }
};

// A screen cast while the person presents full screen: the slides are in
// front before the cast starts and the person goes back to them, then the
// slides close and a video opens full screen during the cast (a window the
// manager maps over everything). Each time the bar is
// seen over the focused program while the keys go to the program, and the
// bar's Stop, clicked with the pointer over the program, ends the cast.
TEST_P(CastingBarOverFullScreenTest, TheBarIsSeenOverAFocusedFullScreenProgram)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    TypedTextProgram slides;
    ASSERT_TRUE(startFullScreen(&slides, "fullscreen-slides"));
    ASSERT_TRUE(waitUntil([&] { return hasKeyboard(display, slides.window()); }, 5000))
        << "the full-screen program did not get the keyboard";
    ASSERT_NO_FATAL_FAILURE(connectFree());
    ASSERT_TRUE(castLive());
    ASSERT_TRUE(waitUntil([&] { return bar()->isVisible(); }));
    ASSERT_TRUE(goTo(slides)) << "the click did not give the program the keyboard";
    expectBarSeen("slides");
    expectKeysIn(slides, XK_a, XK_b, QStringLiteral("ab"));

    // Under i3 a window opened beside a full-screen one stays out of sight.
    slides.end();
    TypedTextProgram video;
    ASSERT_TRUE(startFullScreen(&video, "fullscreen-video"));
    ASSERT_TRUE(goTo(video)) << "the second program did not get the keyboard";
    expectBarSeen("opened_during_the_cast");
    expectKeysIn(video, XK_c, XK_d, QStringLiteral("cd"));

    // The person stops the cast from the bar, with the pointer.
    pointerClick(bar()->findChild<QWidget *>(QStringLiteral("widget_main_2")));
    EXPECT_TRUE(waitUntil([&] { return !bar()->isVisible(); }, 5000))
        << "the bar's Stop, clicked over the program, did not end the cast";
    video.end();
}

std::vector<PrivateWindowManager::Kind> everyManager()
{
    std::vector<PrivateWindowManager::Kind> kinds = PrivateWindowManager::desktops();
    for (PrivateWindowManager::Kind kind : PrivateWindowManager::tiling()) {
        kinds.push_back(kind);
    }
    return kinds;
}

INSTANTIATE_TEST_SUITE_P(Desktops, CastingBarKeyboardTest, ::testing::ValuesIn(everyManager()),
                         [](const ::testing::TestParamInfo<PrivateWindowManager::Kind> &info) {
                             return paramName(info.index, PrivateWindowManager::name(info.param));
                         });

// The managers the README's desktop sections name, metacity also without
// its compositor.
std::vector<PrivateWindowManager::Kind> everyManagerAndMetacityUncomposited()
{
    std::vector<PrivateWindowManager::Kind> kinds = everyManager();
    kinds.push_back(PrivateWindowManager::Kind::MetacityUncomposited);
    return kinds;
}

INSTANTIATE_TEST_SUITE_P(Desktops, CastingBarOverFullScreenTest,
                         ::testing::ValuesIn(everyManagerAndMetacityUncomposited()),
                         [](const ::testing::TestParamInfo<PrivateWindowManager::Kind> &info) {
                             return paramName(info.index, PrivateWindowManager::name(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(Desktops, CastingBarDesktopTest,
                         ::testing::ValuesIn(PrivateWindowManager::desktops()),
                         [](const ::testing::TestParamInfo<PrivateWindowManager::Kind> &info) {
                             return paramName(info.index, PrivateWindowManager::name(info.param));
                         });

} // namespace
