// The source chooser and its window list over a fake desktop (offscreen):
// which windows are listed and in what order, which one is chosen and
// announced, the mode buttons, the entries' titles and live pictures, and how
// scan requests share the chooser's scan thread.

#include "capture/windowpicture.h"
#include "chooser/mirroritem.h"
#include "chooser/startmirror.h"
#include "chooser/windowmirror.h"
#include "core/logdestination.h"
#include "core/loghub.h"
#include "tests/support/capturedlog.h"
#include "tests/support/platformfakes.h"
#include "tests/support/threadcount.h"
#include "tests/support/waituntil.h"
#include "tests/uikit/screenoverride.h"
#include "uikit/vlabel.h"
#include "uikit/vwidgetbutton.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMutex>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include <pthread.h>

namespace
{

// One destination for the whole process: the hub cannot drop one.
CapturedLog *logCapture()
{
    // The static installs the destination on the first call and hands out the same object
    // afterwards, so lines from earlier tests are still in it. A test that counts lines therefore
    // calls clear() first.
    static const std::shared_ptr<CapturedLog> capture = CapturedLog::install();
    return capture.get();
}

// Counts lines, not occurrences: a line holding the text twice adds one.
// DestroyingTheChooserWaitsForItsScan calls this from a second thread while the test thread is
// inside the chooser's destructor, so it must not depend on the GUI thread.
int linesContaining(const QString &text)
{
    int count = 0;
    for (const QString &line : logCapture()->lines()) {
        count += line.contains(text) ? 1 : 0;
    }
    return count;
}

QString currentThreadName()
{
    // Linux limits a thread name to 15 characters and the terminator, hence 16 bytes. The answer
    // is for the calling thread, so a test that wants the scan thread's name has to call this from
    // a hook that runs there.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return QString::fromLatin1(name);
}

// What the chooser announces, in the order it reached the GUI thread.
struct Announcements : QObject {
    QList<HWND> windows;
    QList<MirrorTool> tools;
    // Counts signalUpdateListPos. scan() and waitForScans() take each one as the end of one scan,
    // and the count runs from the moment makeChooser() built the record.
    int scans = 0;
};

// Puts a StartMirror between a fake desktop, fake thumbnails and a fixed screen size, and records
// what it announces. Tests change the desktop, request a scan, wait until its announcement has
// been delivered, and then compare the list widget, the windows() map and the record.
class SourceChooserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        logCapture();
        m_previousLevel = LogHub::instance()->loggingLevel();
        // Several tests count log lines as their only view of how requests are queued, so the
        // level is lowered to Debug before the chooser exists. TearDown puts the previous level
        // back, since the hub is shared by the whole process.
        LogHub::instance()->setLoggingLevel(LogLevel::Debug);
        // The taker is global and captures this fixture, so it has to be replaced in TearDown
        // before the fixture goes away.
        WindowPicture::setTaker(
            [this](HWND window, QImage *picture) { return desktop.picture(window, picture); });
        makeChooser();
    }
    void TearDown() override
    {
        // The chooser goes first because its destructor waits for a running scan; after that no
        // scan can reach the taker or the fake desktop. settle() then delivers what was still
        // queued while the record and the fakes are alive, and only then is the taker taken out.
        chooser.reset();
        settle();
        WindowPicture::setTaker({});
        LogHub::instance()->setLoggingLevel(m_previousLevel);
    }

    void makeChooser()
    {
        chooser = std::make_unique<StartMirror>();
        heard = std::make_unique<Announcements>();
        Announcements *record = heard.get();
        // The record is the context object, so the lambdas run on the thread it lives in and the
        // connections end with it. Queued delivery means an announcement is visible only after
        // events were processed, which is why tests call settle() before they look at the record.
        QObject::connect(
            chooser.get(), &StartMirror::signalSelectedWindowChange, record,
            [record](HWND window) { record->windows << window; }, Qt::QueuedConnection);
        QObject::connect(
            chooser.get(), &StartMirror::signalStartMirrorTool, record,
            [record](MirrorTool tool) { record->tools << tool; }, Qt::QueuedConnection);
        QObject::connect(
            chooser.get(), &StartMirror::signalUpdateListPos, record, [record] { ++record->scans; },
            Qt::QueuedConnection);
    }

    // Delivers what is queued, deferred deletions of old entries included.
    static void settle()
    {
        // Deferred deletions are asked for by type because a plain sendPostedEvents() can leave
        // them queued when no event loop is running. The rounds repeat because handling one event
        // may post another. Nothing here waits for a timer or another thread; waitUntil() is for
        // that.
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // The first listing of the desktop tells entered that it began, then
    // waits for release; the later ones run through.
    void holdFirstListing(QSemaphore &entered, QSemaphore &release)
    {
        // The counter is shared because the hook outlives this function, and atomic because the
        // hook runs on the scan thread. The first listing reads 0 and blocks, the second reads 1
        // and passes. The semaphores are held by reference, so the caller must keep them alive and
        // release once, or the scan never ends.
        auto listings = std::make_shared<std::atomic<int>>(0);
        desktop.onList = [&entered, &release, listings] {
            if ((*listings)++ == 0) {
                entered.release();
                release.acquire();
            }
        };
    }

    // One whole scan, with everything it sent delivered.
    void scan()
    {
        // Read before the request, so the new scan's announcement is the one waited for: with 2
        // scans heard, this waits for the third. No earlier scan may still be pending, as its
        // announcement would be taken for this one.
        const int before = heard->scans;
        chooser->startUpdateListAsync();
        waitForScans(before + 1);
    }
    void waitForScans(int count)
    {
        // The count is the total since the chooser was made, not a number of further scans. A
        // failed ASSERT here leaves only this helper; the test body goes on with the failure
        // recorded.
        ASSERT_TRUE(waitUntil([&] { return heard->scans >= count; }, 10000));
        settle();
    }

    QListWidget *list() const
    {
        // The window list is reached by its object name, so renaming that widget breaks nearly
        // every test in this fixture. The result of findChild is used unchecked.
        return chooser->findChild<WindowMirror *>(QStringLiteral("widget_window_mirror"))
            ->windowList();
    }
    QList<MirrorItem *> entries() const
    {
        QList<MirrorItem *> result;
        for (int row = 0; row < list()->count(); ++row) {
            // Rows are read from top to bottom, so the result is in display order. Take it afresh
            // after each scan: a scan rebuilds the rows, and settle() deletes the old entries.
            result << qobject_cast<MirrorItem *>(list()->itemWidget(list()->item(row)));
        }
        return result;
    }
    QList<HWND> listed() const
    {
        QList<HWND> handles;
        for (MirrorItem *entry : entries()) {
            handles << entry->sourceWindow();
        }
        return handles;
    }
    QList<HWND> chosenInMap() const
    {
        QList<HWND> handles;
        // The map is ordered by handle, so the result is too, whatever the list shows. Every
        // checked record is returned, so comparing with a one-element list also proves that no
        // second window is marked as chosen.
        const QMap<HWND, WindowInfo> map = chooser->windows();
        for (const WindowInfo &info : map) {
            if (info.checked) {
                handles << info.hwnd;
            }
        }
        return handles;
    }
    void addWindows(std::initializer_list<HWND> handles)
    {
        // The first handle added is the front-most window: {30, 20, 10} is listed as 30, 20, 10.
        // The tests use falling handles so that this order cannot be confused with the map's
        // rising one.
        for (HWND handle : handles) {
            desktop.add(FakeDesktop::appWindow(handle, QStringLiteral("window %1").arg(handle)));
        }
    }
    void toWindowMode()
    {
        // Calls the slot directly because a button press only announces a mode and leaves tool()
        // unchanged. No window is chosen by this call alone; the tests scan afterwards for that.
        chooser->MirrorToolChanged(MirrorTool::Window);
        settle();
    }

    // Members are destroyed in reverse order, so the chooser, declared after the fakes and the
    // record, would go before them even without TearDown. Keep it below them, and keep the screen
    // size first, as the chooser is built against it.
    ScreenOverride screen{1920, 1080};
    FakeDesktop desktop;
    FakeThumbnails thumbnails;
    std::unique_ptr<Announcements> heard;
    std::unique_ptr<StartMirror> chooser;
    LogLevel m_previousLevel = LogLevel::Info;
};

} // namespace

TEST_F(SourceChooserTest, ListsOnlyWindowsAUserCastsFrontMostFirst)
{
    QWidget own;
    own.show();
    chooser->setMainWidget(&own);
    // The native handle exists only once the widget has been shown, so show() has to come before
    // this. The handle is then given to a fake window, which makes the handle the only thing that
    // sets that window apart.
    const HWND ownHandle = static_cast<HWND>(own.window()->internalWinId());
    ASSERT_NE(ownHandle, 0u);

    // Each case starts as an ordinary application window and changes one property, so a listed
    // case points at the one rule that failed. An empty change means that the handle itself is the
    // reason for leaving the window out.
    struct Case {
        HWND handle;
        const char *name;
        std::function<void(FakeDesktop::Window &)> change;
    } excluded[] = {
        {ownHandle, "our own window", {}},
        {FakeDesktop::kRoot, "the root", {}},
        {201, "owned by another", [](auto &w) { w.description.owner = 100; }},
        {202, "unmapped", [](auto &w) { w.description.viewable = false; }},
        {203, "iconified", [](auto &w) { w.description.iconic = true; }},
        {204, "override-redirect", [](auto &w) { w.description.overrideRedirect = true; }},
        {205, "shell tray", [](auto &w) { w.description.className = "Shell_TrayWnd"; }},
        {206, "desktop shell", [](auto &w) { w.description.instanceName = "Progman"; }},
        {207, "frame", [](auto &w) { w.description.className = "ApplicationFrameWindow"; }},
        {208, "core window",
         [](auto &w) { w.description.className = "Windows.UI.Core.CoreWindow"; }},
        {209, "task manager", [](auto &w) { w.description.className = "TaskManagerWindow"; }},
        {210, "dock", [](auto &w) { w.description.windowTypes = {"_NET_WM_WINDOW_TYPE_DOCK"}; }},
        {211, "desktop",
         [](auto &w) { w.description.windowTypes = {"_NET_WM_WINDOW_TYPE_DESKTOP"}; }},
        {212, "toolbar",
         [](auto &w) { w.description.windowTypes = {"_NET_WM_WINDOW_TYPE_TOOLBAR"}; }},
        {213, "menu", [](auto &w) { w.description.windowTypes = {"_NET_WM_WINDOW_TYPE_MENU"}; }},
        {214, "utility",
         [](auto &w) {
             // One unwanted type is enough: the window stays out although the normal type stands
             // beside it.
             w.description.windowTypes = {"_NET_WM_WINDOW_TYPE_UTILITY",
                                          "_NET_WM_WINDOW_TYPE_NORMAL"};
         }},
        {215, "splash",
         [](auto &w) { w.description.windowTypes = {"_NET_WM_WINDOW_TYPE_SPLASH"}; }},
        {216, "notification",
         [](auto &w) { w.description.windowTypes = {"_NET_WM_WINDOW_TYPE_NOTIFICATION"}; }},
        {217, "no picture", [](auto &w) { w.picture = QImage(); }},
    };
    // Handle 100 is added first and 50 last, with the excluded windows between them, so the
    // expected order can come neither from sorting handles nor from dropping everything after the
    // first excluded window.
    desktop.add(FakeDesktop::appWindow(100, QStringLiteral("front")));
    for (const Case &c : excluded) {
        FakeDesktop::Window window = FakeDesktop::appWindow(c.handle, QString::fromUtf8(c.name));
        if (c.change) {
            c.change(window);
        }
        desktop.add(window);
    }
    // The counterpart to the excluded types: a dialog type must stay listed, so a rule that
    // accepted only normal windows would fail here.
    FakeDesktop::Window dialogType = FakeDesktop::appWindow(300, QStringLiteral("dialog type"));
    dialogType.description.windowTypes = {"_NET_WM_WINDOW_TYPE_DIALOG"};
    desktop.add(dialogType);
    FakeDesktop::Window lowerCase = FakeDesktop::appWindow(301, QStringLiteral("progman lower"));
    // In lower case, as a class name, this must not keep a window out; the excluded case above has
    // a capital P and sets the instance name.
    lowerCase.description.className = QStringLiteral("progman");
    desktop.add(lowerCase);
    desktop.add(FakeDesktop::appWindow(50, QStringLiteral("back")));

    scan();
    EXPECT_EQ(listed(), (QList<HWND>{100, 300, 301, 50}));
    const QMap<HWND, WindowInfo> map = chooser->windows();
    EXPECT_EQ(map.keys(), (QList<HWND>{50, 100, 300, 301}));
    // The index counts from 1 over the windows that were kept, front to back. Excluded windows use
    // up no number, so 50, added after all of them, gets 4.
    EXPECT_EQ(map.value(100).index, 1);
    EXPECT_EQ(map.value(300).index, 2);
    EXPECT_EQ(map.value(50).index, 4);
    EXPECT_FALSE(map.value(100).sourceVisible);
    EXPECT_FALSE(map.value(100).icon.isNull()) << "a window without an icon gets the default";
    EXPECT_EQ(map.value(100).thumbnail.size(), QSize(320, 200));
    EXPECT_TRUE(heard->windows.isEmpty()) << "screen mode announces no window";
}

TEST_F(SourceChooserTest, NoWindowsNoServer)
{
    // An empty desktop and a missing server both still finish their scan with an announcement;
    // otherwise scan() would run into its timeout. With no server, even window mode has nothing to
    // choose, so no handle may be announced.
    scan();
    EXPECT_TRUE(listed().isEmpty());
    desktop.setServerPresent(false);
    addWindows({10, 11});
    toWindowMode();
    scan();
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_TRUE(chooser->windows().isEmpty());
    EXPECT_TRUE(heard->windows.isEmpty());
}

TEST_F(SourceChooserTest, ModeButtonsAreAnnouncedAgainWhileNoWindowIsChosen)
{
    addWindows({10, 11});
    scan();
    EXPECT_EQ(heard->tools, (QList<MirrorTool>{MirrorTool::Screen}))
        << "the screen button starts checked";
    // This call is not announced itself; the scan after it announces the checked button. That
    // makes two entries in all, one for each scan.
    chooser->MirrorToolChanged(MirrorTool::ExtendScreen);
    scan();
    EXPECT_EQ(heard->tools.last(), MirrorTool::ExtendScreen);
    EXPECT_EQ(heard->tools.size(), 2);

    // A chosen window silences them.
    toWindowMode();
    scan();
    ASSERT_EQ(chosenInMap(), (QList<HWND>{10}));
    heard->tools.clear();
    // The button is checked in code, not pressed, so the window stays chosen. The scan must then
    // stay silent even though a mode button is checked.
    chooser->modeButton(MirrorTool::Screen)->setChecked(true);
    scan();
    EXPECT_TRUE(heard->tools.isEmpty());
}

TEST_F(SourceChooserTest, WindowModeChoosesTheFrontMostAndKeepsAChoiceAcrossScans)
{
    addWindows({30, 20, 10});
    toWindowMode();
    scan();
    EXPECT_EQ(chosenInMap(), (QList<HWND>{30}));
    // The choice may be announced more than once, so the test pins the first and the last
    // announcement instead of the count.
    EXPECT_EQ(heard->windows.first(), 30u);
    EXPECT_EQ(heard->windows.last(), 30u);
    ASSERT_EQ(entries().size(), 3);
    EXPECT_TRUE(entries().at(0)->isChecked());
    EXPECT_TRUE(entries().at(0)->preview()->isChecked());

    // The user picks the back window; a scan keeps it though it is not front-most.
    QTest::mouseClick(entries().at(2)->preview(), Qt::LeftButton);
    settle();
    EXPECT_EQ(heard->windows.last(), 10u);
    EXPECT_EQ(chosenInMap(), (QList<HWND>{10}));
    EXPECT_FALSE(entries().at(0)->preview()->isChecked());
    EXPECT_TRUE(entries().at(2)->preview()->isChecked());

    // Cleared so that the last announcement must come from the next scan: a kept choice is
    // announced again although nothing changed.
    heard->windows.clear();
    scan();
    EXPECT_EQ(chosenInMap(), (QList<HWND>{10}));
    EXPECT_EQ(heard->windows.last(), 10u);
    const QList<MirrorItem *> after = entries();
    ASSERT_EQ(after.size(), 3);
    EXPECT_FALSE(after.at(0)->preview()->isChecked());
    EXPECT_TRUE(after.at(2)->preview()->isChecked());

    // Pressing the chosen entry again keeps it chosen.
    QTest::mouseClick(after.at(2)->preview(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(after.at(2)->preview()->isChecked());
    EXPECT_EQ(chosenInMap(), (QList<HWND>{10}));
}

TEST_F(SourceChooserTest, TheOnlyWindowIsChosenInWindowMode)
{
    addWindows({42});
    toWindowMode();
    scan();
    EXPECT_EQ(listed(), (QList<HWND>{42}));
    EXPECT_EQ(chosenInMap(), (QList<HWND>{42}));
    EXPECT_EQ(heard->windows.last(), 42u);
    EXPECT_TRUE(entries().at(0)->isChecked());
}

TEST_F(SourceChooserTest, AMinimisedChoiceIsDroppedAndComesBackUnchosen)
{
    addWindows({30, 20});
    toWindowMode();
    scan();
    QTest::mouseClick(entries().at(1)->preview(), Qt::LeftButton);
    settle();
    ASSERT_EQ(chosenInMap(), (QList<HWND>{20}));

    // Both flags change together, as for a window that was really minimised. Its record leaves the
    // map with the mark it carried, which is why the window comes back unchosen below.
    desktop.update(20, [](auto &w) {
        w.description.iconic = true;
        w.description.viewable = false;
    });
    scan();
    EXPECT_EQ(listed(), (QList<HWND>{30}));
    EXPECT_FALSE(chooser->windows().contains(20));
    EXPECT_EQ(chosenInMap(), (QList<HWND>{30})) << "the only window left is chosen";

    desktop.update(20, [](auto &w) {
        w.description.iconic = false;
        w.description.viewable = true;
    });
    scan();
    // The fake keeps the window's place in the stacking order, so it returns behind 30. The choice
    // that moved to 30 in the meantime stays there.
    EXPECT_EQ(listed(), (QList<HWND>{30, 20}));
    EXPECT_EQ(chosenInMap(), (QList<HWND>{30}));
}

TEST_F(SourceChooserTest, AChosenWindowThatVanishedShowsTheScreenChecked)
{
    addWindows({30, 20});
    toWindowMode();
    scan();
    heard->windows.clear();
    // Removed after the scan, so the list still has an entry for a window that no longer exists,
    // and the click has to find that out.
    desktop.remove(20);
    QTest::mouseClick(entries().at(1)->preview(), Qt::LeftButton);
    // Checked without settle(): the press itself handles the missing window, before any event is
    // delivered. Only the buttons change; tool() stays at Window.
    EXPECT_TRUE(chooser->modeButton(MirrorTool::Screen)->isChecked());
    EXPECT_FALSE(chooser->modeButton(MirrorTool::ExtendScreen)->isChecked());
    EXPECT_EQ(chooser->tool(), MirrorTool::Window);
    EXPECT_FALSE(chooser->windows().contains(20));
    // The first scan was the one requested above. The second is started by the click on the
    // vanished window, so the test requests none itself.
    waitForScans(2);
    EXPECT_FALSE(heard->windows.contains(20)) << "a vanished window is never announced";
    EXPECT_EQ(listed(), (QList<HWND>{30}));
    // The rebuilt list in window mode chooses its only window.
    EXPECT_EQ(chosenInMap(), (QList<HWND>{30}));
}

TEST_F(SourceChooserTest, AWindowClosedDuringTheScanIsSkipped)
{
    addWindows({30, 20, 10});
    toWindowMode();
    // Window 20 goes away just before the scan reads it; 10 as its picture is taken.
    desktop.onDescribe = [this](HWND window) {
        if (window == 20) {
            desktop.remove(20);
        }
    };
    // Replaces the fixture's taker for this test; TearDown removes this one as well. The window is
    // dropped before the picture is asked for, so the request is for a window that has already
    // gone.
    WindowPicture::setTaker([this](HWND window, QImage *picture) {
        if (window == 10) {
            desktop.remove(10);
        }
        return desktop.picture(window, picture);
    });
    scan();
    EXPECT_EQ(listed(), (QList<HWND>{30}));
    EXPECT_EQ(chooser->windows().keys(), (QList<HWND>{30}));
    // The two windows that went away take no index, and 30 keeps number 1.
    EXPECT_EQ(chooser->windows().value(30).index, 1);
}

TEST_F(SourceChooserTest, TitlesAreCutAfterTwentyFourUnits)
{
    // From 24 units on, a title is shown as its first 24 units and three dots: 30 letters become
    // 24 and the dots, exactly 24 keep them all and still get the dots, and 23 stay as they are.
    struct Case {
        QString title;
        QString shown;
    } cases[] = {
        {QString(30, 'a'), QString(24, 'a') + "..."},
        {QString(24, 'b'), QString(24, 'b') + "..."},
        {QString(23, 'c'), QString(23, 'c')},
        {QString(), QString()},
        {QStringLiteral("<b>bold</b> & co"), QStringLiteral("<b>bold</b> & co")},
    };
    // Handles count down from 500 only to be distinct. The list follows the order of adding, so
    // row i belongs to cases[i].
    HWND handle = 500;
    for (const Case &c : cases) {
        desktop.add(FakeDesktop::appWindow(handle--, c.title));
    }
    scan();
    const QList<MirrorItem *> shown = entries();
    ASSERT_EQ(shown.size(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(cases[i].title.toStdString());
        EXPECT_EQ(MirrorItem::cutTitle(cases[i].title), cases[i].shown);
        EXPECT_EQ(shown.at(i)->shownTitle(), cases[i].shown);
        auto *label = shown.at(i)->findChild<QLabel *>(QStringLiteral("label_win_title"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), cases[i].shown);
        // With automatic format detection a QLabel would render the bold tags as markup; plain
        // text shows a window's title literally.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        // The record keeps the whole title.
        EXPECT_EQ(chooser->windows().value(shown.at(i)->sourceWindow()).title, cases[i].title);
    }
}

TEST_F(SourceChooserTest, EntrySizesFollowTheScreen)
{
    // Lies over the fixture's 1920 x 1080 until the test ends. The chooser already exists, so the
    // entry made by the scan must read the screen size when it is built.
    ScreenOverride smaller(1280, 720);
    addWindows({10});
    scan();
    MirrorItem *entry = entries().at(0);
    // 1280/1920 and 720/1080 are both 2/3. The width, 174.67, is cut to 174; the height is exactly
    // 112.
    EXPECT_EQ(entry->size(), QSize(174, 112)); // 262 x 168 at 2/3
    EXPECT_EQ(entry->stillPicture().width(), 106);
    auto *picture = entry->findChild<QLabel *>(QStringLiteral("label_screenshot"));
    ASSERT_NE(picture, nullptr);
    // Shown and laid out, the window's 320 x 200 picture is fitted once into
    // the label's place: whole, never cut by it.
    chooser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser.get()));
    ASSERT_TRUE(waitUntil([&] { return picture->width() > 100; }, 5000));
    // The expected size keeps the 8:5 shape inside whatever the layout gave the label: a 160 x 90
    // label, for instance, would get a 144 x 90 picture, limited by the height.
    EXPECT_EQ(picture->pixmap(Qt::ReturnByValue).size(),
              QSize(320, 200).scaled(picture->size(), Qt::KeepAspectRatio));
}

TEST_F(SourceChooserTest, MirrorToolChangedTable)
{
    addWindows({30, 20});
    // Each pass returns to window mode and scans first, so every row starts with one chosen
    // window. Only window mode keeps that choice, and it leaves both mode buttons unchecked.
    struct Case {
        MirrorTool tool;
        bool keepsChoice;
        bool screen;
        bool extend;
        MirrorTool current;
    } cases[] = {
        {MirrorTool::Screen, false, true, false, MirrorTool::Screen},
        {MirrorTool::ExtendScreen, false, false, true, MirrorTool::ExtendScreen},
        {MirrorTool::Window, true, false, false, MirrorTool::Window},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.tool));
        toWindowMode();
        scan();
        ASSERT_EQ(chosenInMap().size(), 1);
        chooser->MirrorToolChanged(c.tool);
        settle();
        EXPECT_EQ(!chosenInMap().isEmpty(), c.keepsChoice);
        EXPECT_EQ(entries().at(0)->isChecked(), c.keepsChoice);
        EXPECT_EQ(chooser->modeButton(MirrorTool::Screen)->isChecked(), c.screen);
        EXPECT_EQ(chooser->modeButton(MirrorTool::ExtendScreen)->isChecked(), c.extend);
        EXPECT_EQ(chooser->tool(), c.current);
    }

    // Above 2: buttons, choice and tool stay as they are.
    chooser->MirrorToolChanged(MirrorTool::ExtendScreen);
    chooser->MirrorToolChanged(MirrorTool::WindowFullConfig);
    chooser->MirrorToolChanged(static_cast<MirrorTool>(3));
    settle();
    EXPECT_EQ(chooser->tool(), MirrorTool::ExtendScreen);
    EXPECT_TRUE(chooser->modeButton(MirrorTool::ExtendScreen)->isChecked());
    EXPECT_FALSE(chooser->modeButton(MirrorTool::Screen)->isChecked());
}

TEST_F(SourceChooserTest, PressingModeButtons)
{
    addWindows({30, 20});
    toWindowMode();
    scan();
    ASSERT_EQ(chosenInMap(), (QList<HWND>{30}));
    chooser->ShowIt(true);
    // ShowIt() starts a scan of its own, which makes this the second. Waiting for it matters
    // because the rebuilt rows are what the clicks below are checked against.
    waitForScans(2);
    VWidgetButton *screenButton = chooser->modeButton(MirrorTool::Screen);
    VWidgetButton *extendButton = chooser->modeButton(MirrorTool::ExtendScreen);
    ASSERT_TRUE(screenButton->isVisible());
    heard->tools.clear();

    // A mode pressed while a window is chosen clears the window's choice.
    QTest::mouseClick(extendButton, Qt::LeftButton);
    settle();
    EXPECT_EQ(heard->tools, (QList<MirrorTool>{MirrorTool::ExtendScreen}));
    EXPECT_TRUE(extendButton->isChecked());
    EXPECT_FALSE(screenButton->isChecked());
    EXPECT_TRUE(chosenInMap().isEmpty());
    EXPECT_FALSE(entries().at(0)->isChecked());
    EXPECT_EQ(chooser->tool(), MirrorTool::Window) << "the main window's answer sets the tool";

    // The checked button pressed again stays checked and announces again.
    QTest::mouseClick(extendButton, Qt::LeftButton);
    settle();
    EXPECT_EQ(heard->tools,
              (QList<MirrorTool>{MirrorTool::ExtendScreen, MirrorTool::ExtendScreen}));
    EXPECT_TRUE(extendButton->isChecked());
}

TEST_F(SourceChooserTest, ShowAndHide)
{
    addWindows({30});
    chooser->ShowIt(false);
    waitForScans(1);
    EXPECT_TRUE(chooser->isVisible());
    EXPECT_FALSE(chooser->findChild<QWidget *>(QStringLiteral("widget_other_mirror"))->isVisible());
    EXPECT_FALSE(chooser->findChild<QWidget *>(QStringLiteral("widget_space"))->isVisible());
    EXPECT_EQ(listed().size(), 1);

    chooser->HideIt();
    settle();
    EXPECT_FALSE(chooser->isVisible());
    EXPECT_TRUE(listed().isEmpty());
    // isHidden() is asked because isVisible() is false for any child of a hidden chooser. It shows
    // that HideIt() took back the hiding done by ShowIt(false).
    EXPECT_FALSE(chooser->findChild<QWidget *>(QStringLiteral("widget_other_mirror"))->isHidden());

    // Until the new scan's records arrive the list stays empty.
    desktop.onList = [this] { EXPECT_TRUE(listed().isEmpty()); };
    chooser->ShowIt(true);
    // ShowIt() returns before its scan has delivered anything, so the list is still empty here and
    // fills only during the wait.
    EXPECT_TRUE(listed().isEmpty());
    waitForScans(2);
    EXPECT_EQ(listed().size(), 1);
    EXPECT_TRUE(chooser->findChild<QWidget *>(QStringLiteral("widget_other_mirror"))->isVisible());
    auto *screenText = chooser->findChild<QLabel *>(QStringLiteral("label_screen_mirror"));
    EXPECT_FALSE(screenText->text().isEmpty());
    EXPECT_TRUE(
        chooser->findChild<QLabel *>(QStringLiteral("label_screen_mirror_logo"))->isHidden());
    EXPECT_EQ(chooser->windowTitle(), QStringLiteral("Kivrun"));
    // QMetaType::type() gives 0 for an unknown name. These types travel in queued signals, and
    // that needs them registered.
    for (const char *type : {"HWND", "WindowInfo", "MirrorTool"}) {
        EXPECT_NE(QMetaType::type(type), 0) << type;
    }
}

TEST_F(SourceChooserTest, LiveThumbnailFollowsTheEntrysPlace)
{
    // The fixed size decides which positions below are in view. An entry is 262 x 168 on this
    // screen: at x = 800 it reaches past the right edge at 920 but still shows, while at x = -400
    // it ends at -138 and is out of view.
    chooser->resize(920, 382);
    chooser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser.get()));
    WindowInfo info;
    info.hwnd = 77;
    info.title = QStringLiteral("live");
    QImage still(320, 200, QImage::Format_RGB32);
    still.fill(0xFF112233);
    info.thumbnail = QPixmap::fromImage(still);
    desktop.add(FakeDesktop::appWindow(77, info.title));

    auto *entry = new MirrorItem(info, chooser.get(), chooser.get());
    entry->show();
    settle();
    // Shown at the chooser's corner: registered, drawing over its still
    // picture there as anywhere else in view.
    FakeThumbnails::Registration *registration = thumbnails.live(77);
    ASSERT_NE(registration, nullptr);
    EXPECT_EQ(registration->destination, static_cast<HWND>(chooser->window()->internalWinId()));
    EXPECT_FALSE(registration->rect.isEmpty());

    // Every place where some of the picture shows gets the live picture, the
    // first row and column too; a place out of view keeps the still one.
    struct Case {
        QPoint position;
        bool live;
    } cases[] = {{{0, 20}, true},    {{20, 0}, true},     {{-5, 30}, true},   {{40, 30}, true},
                 {{800, 300}, true}, {{2000, 30}, false}, {{-400, 30}, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.position.x() << "," << c.position.y());
        entry->move(c.position);
        settle();
        // Looked up again after each move, because leaving the view ends the registration and a
        // pointer from an earlier pass would be stale.
        registration = thumbnails.live(77);
        ASSERT_EQ(registration != nullptr, c.live);
        EXPECT_EQ(entry->hasThumbnail(), c.live);
        if (!c.live) {
            EXPECT_TRUE(entry->livePicture().isNull());
            continue;
        }
        auto *label = entry->findChild<QLabel *>(QStringLiteral("label_screenshot"));
        // Two rectangles in the chooser's coordinates: the whole label, and the part of it in
        // view. If 30 pixels of the label lie past the right edge, the registration keeps the full
        // width and liveDestination() is 30 narrower.
        const QRect picture(label->mapTo(chooser.get(), QPoint()), label->size());
        const QRect expected = picture.intersected(chooser->rect());
        // The service fits into the whole label, as the still picture is
        // fitted; the part in view is where it shows.
        EXPECT_EQ(registration->rect, picture);
        EXPECT_EQ(entry->liveDestination(), expected);
        EXPECT_TRUE(registration->visible);

        // The picture has exactly the label's size and one colour that the still picture lacks, so
        // the corner pixel tells the two apart.
        QImage live(picture.size(), QImage::Format_RGB32);
        live.fill(0xFF00FF00);
        thumbnails.paint(registration->handle, live);
        settle();
        const QPixmap shown = entry->livePicture();
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown.toImage().pixel(0, 0), 0xFF00FF00u);
        // One picture: the live one in the label, in the still one's place.
        EXPECT_EQ(label->pixmap(Qt::ReturnByValue).toImage(), shown.toImage());
        EXPECT_EQ(entry->findChildren<QLabel *>().size(), 3) << "a second picture label";
        // A picture for another handle is not this entry's.
        thumbnails.paint(registration->handle + 100, QImage());
        settle();
        EXPECT_FALSE(entry->livePicture().isNull());
    }

    // Hidden: the registration goes; shown again: it comes back.
    entry->move(40, 30);
    settle();
    // Hiding and showing are checked without settle(): the registration must go and return within
    // these calls, and deleting the entry must end it too.
    entry->hide();
    EXPECT_EQ(thumbnails.live(77), nullptr);
    entry->show();
    EXPECT_NE(thumbnails.live(77), nullptr);
    delete entry;
    EXPECT_EQ(thumbnails.live(77), nullptr);
}

TEST_F(SourceChooserTest, ThumbnailFailuresLeaveTheStillPicture)
{
    chooser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser.get()));
    desktop.add(FakeDesktop::appWindow(77, QStringLiteral("x")));
    WindowInfo info;
    info.hwnd = 77;
    logCapture()->clear();
    // The entry is told that registering fails. Showing and moving may each try, so the log is
    // checked for at least one message, not for an exact count.
    thumbnails.registerResult = WindowThumbnails::kUnavailable;
    auto *entry = new MirrorItem(info, chooser.get(), chooser.get());
    entry->show();
    entry->move(40, 30);
    settle();
    EXPECT_FALSE(entry->hasThumbnail());
    EXPECT_GE(linesContaining(QStringLiteral("failed with:")), 1);

    thumbnails.registerResult = WindowThumbnails::kOk;
    // Now registering works but the update after it fails. The entry must give up the registration
    // it has just got, or it would count as live without showing anything. The text looked for
    // below does not match the earlier message, which reads "failed with:".
    thumbnails.updateResult = WindowThumbnails::kInvalidArgument;
    entry->move(50, 30);
    settle();
    EXPECT_FALSE(entry->hasThumbnail()) << "a failed update drops the registration";
    EXPECT_EQ(thumbnails.live(77), nullptr);
    EXPECT_GE(linesContaining(QStringLiteral("failed:")), 1);

    // The next move tries again.
    thumbnails.updateResult = WindowThumbnails::kOk;
    entry->move(60, 30);
    settle();
    EXPECT_TRUE(entry->hasThumbnail());
    delete entry;
}

TEST_F(SourceChooserTest, TimerRefreshesAWindowBackFromMinimised)
{
    chooser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser.get()));
    desktop.add(FakeDesktop::appWindow(77, QStringLiteral("x")));
    WindowInfo info;
    info.hwnd = 77;
    auto *entry = new MirrorItem(info, chooser.get(), chooser.get());
    entry->show();
    entry->move(40, 30);
    settle();
    EXPECT_TRUE(entry->isSourceVisible());
    ASSERT_NE(thumbnails.live(77), nullptr);
    const int updates = thumbnails.live(77)->updates;

    // Nothing moves the entry or requests a scan from here on, so the change can only be noticed
    // by the entry's own periodic check. That is why the test waits with waitUntil() and not
    // settle().
    desktop.update(77, [](auto &w) { w.description.iconic = true; });
    ASSERT_TRUE(waitUntil([&] { return !entry->isSourceVisible(); }, 5000));
    desktop.update(77, [](auto &w) { w.description.iconic = false; });
    ASSERT_TRUE(waitUntil([&] { return entry->isSourceVisible(); }, 5000));
    // Coming back must also send the service a new update, not just flip the entry's flag.
    EXPECT_GT(thumbnails.live(77)->updates, updates);
    delete entry;
}

TEST_F(SourceChooserTest, UpdateWinInfoAppliesOnlyItsOwnWindow)
{
    WindowInfo info;
    info.hwnd = 5;
    info.title = QStringLiteral("before");
    MirrorItem entry(info, nullptr);
    WindowInfo other = info;
    other.hwnd = 6;
    other.title = QStringLiteral("other");
    // Handles 6 and 5 differ, so the call answers -1 and leaves the title alone. With its own
    // handle it answers 0, and the checked mark reaches both the entry and its preview.
    EXPECT_EQ(entry.UpdateWinInfo(other), -1);
    EXPECT_EQ(entry.shownTitle(), QStringLiteral("before"));
    WindowInfo mine = info;
    mine.title = QStringLiteral("after");
    mine.checked = true;
    EXPECT_EQ(entry.UpdateWinInfo(mine), 0);
    EXPECT_EQ(entry.shownTitle(), QStringLiteral("after"));
    EXPECT_TRUE(entry.isChecked());
    EXPECT_TRUE(entry.preview()->isChecked());
}

TEST_F(SourceChooserTest, ScanRequestsCoalesce)
{
    addWindows({10});
    QSemaphore entered;
    QSemaphore release;
    holdFirstListing(entered, release);
    chooser->startUpdateListAsync();
    // The first scan has to be inside its listing before more are requested; only then is the next
    // request a waiting one that the others can join. Four requests thus give two listings.
    ASSERT_TRUE(entered.tryAcquire(1, 10000));
    // One waits; the two after it fold into it.
    logCapture()->clear();
    chooser->startUpdateListAsync();
    chooser->startUpdateListAsync();
    chooser->startUpdateListAsync();
    EXPECT_EQ(linesContaining(QStringLiteral("joins the waiting scan")), 2);
    release.release();
    waitForScans(2);
    EXPECT_EQ(desktop.listings(), 2);
    // Once it has started, a request gets a scan of its own.
    scan();
    EXPECT_EQ(desktop.listings(), 3);
    EXPECT_EQ(listed(), (QList<HWND>{10}));
}

// The scan has a pool of its own: a full global pool neither holds it nor
// grows for it, and its one thread is named like every worker of the client.
TEST_F(SourceChooserTest, AFullGlobalPoolNeitherHoldsNorGrowsForTheScan)
{
    QThreadPool *pool = QThreadPool::globalInstance();
    const int previousMax = pool->maxThreadCount();
    QSemaphore started;
    QSemaphore release;
    // One thread, held by the task below, makes the global pool full. A scan run there would wait
    // until that task is released, and scan() would time out.
    pool->setMaxThreadCount(1);
    pool->start([&] {
        started.release();
        release.acquire();
    });
    ASSERT_TRUE(started.tryAcquire(1, 10000));
    addWindows({10});
    QString scanThread;
    // Written on the scan thread and read only after scan() has received that scan's announcement,
    // so the two accesses do not overlap.
    desktop.onList = [&] { scanThread = currentThreadName(); };
    scan();
    EXPECT_EQ(pool->maxThreadCount(), 1);
    EXPECT_EQ(listed(), (QList<HWND>{10}));
    EXPECT_EQ(scanThread, QStringLiteral("kv-winscan"));
    // The task refers to local semaphores, so it has to finish before they go out of scope. The
    // limit is put back last because the pool is shared by the whole process.
    release.release();
    pool->waitForDone(10000);
    pool->setMaxThreadCount(previousMax);
}

// A request made while the scan thread is busy queues and is served after
// it, on the same one thread.
TEST_F(SourceChooserTest, ARequestWhileTheScanThreadIsBusyQueues)
{
    addWindows({10});
    QSemaphore entered;
    QSemaphore release;
    holdFirstListing(entered, release);
    logCapture()->clear();
    chooser->startUpdateListAsync();
    // The line is written when the request is made, before its own scan counts as active, hence 0.
    EXPECT_EQ(linesContaining(QStringLiteral("max thread: 1, active thread: 0")), 1);
    ASSERT_TRUE(entered.tryAcquire(1, 10000));
    chooser->startUpdateListAsync();
    EXPECT_EQ(linesContaining(QStringLiteral("window scan pool busy (1 thread), the scan queues")),
              1);
    // Counted while the first scan is held and the second is queued, the moment at which a second
    // thread would show.
    EXPECT_EQ(threadsNamed("kv-winscan"), 1);
    release.release();
    waitForScans(2);
    EXPECT_EQ(desktop.listings(), 2);
    EXPECT_EQ(listed(), (QList<HWND>{10}));
}

TEST_F(SourceChooserTest, DestroyingTheChooserWaitsForItsScan)
{
    // Sixty windows give the held scan plenty left to read, so a scan that ignored the stop would
    // show in the describe count.
    for (HWND handle = 100; handle < 160; ++handle) {
        desktop.add(FakeDesktop::appWindow(handle, QStringLiteral("w")));
    }
    QSemaphore entered;
    QSemaphore release;
    desktop.onList = [&] {
        entered.release();
        release.acquire();
    };
    chooser->startUpdateListAsync();
    ASSERT_TRUE(entered.tryAcquire(1, 10000));
    chooser->startUpdateListAsync(); // waits, and is dropped
    std::atomic<int> described{0};
    // Set while the scan thread is blocked in the listing hook, so the hook is in place before the
    // first window could be read.
    desktop.onDescribe = [&](HWND) { ++described; };
    logCapture()->clear();
    // The scan is let go once the destructor waits for it.
    std::thread releaser([&] {
        // Polls for up to 1000 x 10 ms, about ten seconds, then releases anyway, so a missing log
        // line makes the test slow but does not hang the destructor.
        for (int i = 0; i < 1000; ++i) {
            if (linesContaining(QStringLiteral("waiting for the window scan")) > 0) {
                break;
            }
            QThread::msleep(10);
        }
        release.release();
    });
    // This call blocks the test thread until the scan ends, so the release has to come from
    // another thread. The second reset() in TearDown then finds an empty pointer.
    chooser.reset();
    releaser.join();
    EXPECT_EQ(described, 0) << "the running scan stops at its next window";
    EXPECT_EQ(desktop.listings(), 1) << "the waiting scan was dropped";
}

TEST(WindowListWithoutServer, AnswersNoWindowAndLogsOnce)
{
    logCapture();
    const QByteArray previous = qgetenv("DISPLAY");
    // A display number no server listens on.
    qputenv("DISPLAY", ":987");
    logCapture()->clear();
    {
        std::unique_ptr<WindowList> list = WindowList::create();
        // Filled beforehand to show that a failed call empties the vector and does not leave old
        // handles in it.
        std::vector<HWND> windows{1, 2};
        EXPECT_FALSE(list->topLevelWindows(&windows));
        EXPECT_TRUE(windows.empty());
        WindowDescription description;
        EXPECT_FALSE(list->describe(5, &description));
        EXPECT_FALSE(list->isWindow(5));
        EXPECT_FALSE(list->isWindowVisible(5));
        EXPECT_FALSE(list->isIconic(5));
        EXPECT_EQ(list->desktopWindow(), 0u);
    }
    // Counted after all the calls above: each of them needs the server, yet the failure is logged
    // a single time.
    EXPECT_EQ(linesContaining(QStringLiteral("XOpenDisplay failed for")), 1);
    {
        // The live-picture service gives up as well, and stops cleanly.
        std::unique_ptr<WindowThumbnails> thumbnails = WindowThumbnails::create();
        WindowThumbnails::Handle handle = 0;
        EXPECT_EQ(thumbnails->registerThumbnail(0, 5, &handle), WindowThumbnails::kInvalidArgument);
        EXPECT_EQ(handle, 0u);
    }
    // The environment belongs to the whole process, so the former display is put back for tests
    // that run later.
    qputenv("DISPLAY", previous);
}
