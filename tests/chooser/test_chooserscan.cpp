// The source chooser while its window scan is slow (held inside a window's
// picture through the still-picture seam): the GUI thread's slots go on at
// once, the chooser shows the entries found so far, and each of the list's
// items carries its window's title as its accessible name, reads whether its
// window is picked and picks it by its action.

#include "capture/windowpicture.h"
#include "chooser/mirroritem.h"
#include "chooser/startmirror.h"
#include "tests/support/accessibletree.h"
#include "tests/support/activescreenreader.h"
#include "tests/support/mouseclick.h"
#include "tests/support/platformfakes.h"
#include "tests/support/waituntil.h"
#include "tests/uikit/screenoverride.h"
#include "uikit/vwidgetbutton.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

namespace
{

// The scan's still pictures, with the one of the `heldCall`-th window held
// (none when negative) until the test lets it go (or a time limit passes, so that a GUI thread
// that waits for the scan shows as a failure, not as a hung test).
class HeldPictures
{
public:
    HeldPictures(FakeDesktop &desktop, int heldCall) : m_desktop(desktop), m_heldCall(heldCall)
    {
        WindowPicture::setTaker([this](HWND window, QImage *picture) {
            if (m_calls++ == m_heldCall) {
                m_holding = true;
                m_timedOut = !m_release.tryAcquire(1, 8000);
                m_holding = false;
            }
            return m_desktop.picture(window, picture);
        });
    }
    ~HeldPictures()
    {
        release();
        WindowPicture::setTaker({});
    }
    void release() { m_release.release(); }
    bool holding() const { return m_holding; }
    bool timedOut() const { return m_timedOut; }

private:
    FakeDesktop &m_desktop;
    const int m_heldCall;
    std::atomic<int> m_calls{0};
    std::atomic<bool> m_holding{false};
    std::atomic<bool> m_timedOut{false};
    QSemaphore m_release;
};

// Whether a zero timer posted now fires within `ms` (the event loop runs).
bool zeroTimerFires(int ms)
{
    bool fired = false;
    QTimer::singleShot(0, [&fired] { fired = true; });
    return waitUntil([&fired] { return fired; }, ms);
}

class ChooserScanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (HWND handle : {10, 11, 12}) {
            desktop.add(FakeDesktop::appWindow(handle, titleOf(handle)));
        }
    }
    void TearDown() override
    {
        held.reset();
        chooser.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static QString titleOf(HWND handle)
    {
        return QStringLiteral("Quarterly report %1 - a window title longer than shown").arg(handle);
    }
    QList<MirrorItem *> shownEntries() const
    {
        QList<MirrorItem *> shown;
        for (MirrorItem *entry : chooser->findChildren<MirrorItem *>()) {
            if (entry->isVisible()) {
                shown << entry;
            }
        }
        return shown;
    }
    // The names of the list's items, read from the list's own accessible
    // interface as a screen reader reads them; sorted, joined by " | ".
    std::string listItemNames() const
    {
        return sortedNames(AccessibleTree::itemNames(QAccessible::queryAccessibleInterface(
            chooser->findChild<QListWidget *>(QStringLiteral("window_list")))));
    }
    static std::string sortedNames(QStringList names)
    {
        names.sort();
        return names.join(QStringLiteral(" | ")).toStdString();
    }
    QAccessibleInterface *listInterface() const
    {
        return QAccessible::queryAccessibleInterface(
            chooser->findChild<QListWidget *>(QStringLiteral("window_list")));
    }
    std::string selectedItemNames() const
    {
        return sortedNames(AccessibleTree::selectedItemNames(listInterface()));
    }
    MirrorItem *shownEntry(HWND window) const
    {
        for (MirrorItem *entry : shownEntries()) {
            if (entry->sourceWindow() == window) {
                return entry;
            }
        }
        ADD_FAILURE() << "no shown entry of window " << window;
        return nullptr;
    }
    // The picked window (0: none) as the entries show it, as the chooser's
    // map holds it and as the list's items read it: all three agree.
    void expectPicked(HWND window, int line) const
    {
        SCOPED_TRACE(testing::Message() << "checked at line " << line);
        for (MirrorItem *entry : shownEntries()) {
            EXPECT_EQ(entry->preview()->isChecked(), entry->sourceWindow() == window)
                << entry->sourceWindow();
        }
        for (const WindowInfo &info : chooser->windows()) {
            EXPECT_EQ(info.checked, info.hwnd == window) << info.hwnd;
        }
        EXPECT_EQ(selectedItemNames(), window ? titleOf(window).toStdString() : std::string());
    }
    // Three entries shown, the scan over, the front-most window offered.
    void openWithAllListed()
    {
        held = std::make_unique<HeldPictures>(desktop, -1); // none held
        openInWindowMode();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser.get()));
        ASSERT_TRUE(waitUntil(
            [&] {
                return shownEntries().size() == 3 &&
                       selectedItemNames() == titleOf(10).toStdString();
            },
            6000));
        EXPECT_TRUE(zeroTimerFires(1000));
    }
    // As the main window opens its window page.
    void openInWindowMode()
    {
        chooser = std::make_unique<StartMirror>();
        chooser->resize(920, 382);
        chooser->MirrorToolChanged(MirrorTool::Window);
        chooser->ShowIt(true);
    }

    ScreenOverride screen{1920, 1080};
    FakeDesktop desktop;
    FakeThumbnails thumbnails;
    std::unique_ptr<HeldPictures> held;
    std::unique_ptr<StartMirror> chooser;
};

} // namespace

// The scan is held at the second window, after the first (front-most, so
// chosen) was found: the chooser shows it at once, and everything the GUI
// thread does with the window map meanwhile returns without waiting for the
// scan, the press of a mode button with the mouse included.
TEST_F(ChooserScanTest, TheGuiThreadNeverWaitsForTheScan)
{
    held = std::make_unique<HeldPictures>(desktop, 1);
    openInWindowMode();
    ASSERT_TRUE(waitUntil([&] { return held->holding() && shownEntries().size() == 1; }, 6000))
        << "the first entry did not show while the scan was held";
    EXPECT_TRUE(shownEntries().first()->isChecked());
    EXPECT_TRUE(zeroTimerFires(1000));
    EXPECT_EQ(chooser->tool(), MirrorTool::Window);
    EXPECT_EQ(chooser->windows().size(), 1);
    chooser->uncheckAllWindow();
    chooser->MirrorToolChanged(MirrorTool::Window);
    EXPECT_TRUE(clickWithMouse(chooser->modeButton(MirrorTool::ExtendScreen)));
    EXPECT_TRUE(chooser->modeButton(MirrorTool::ExtendScreen)->isChecked());
    EXPECT_TRUE(zeroTimerFires(1000));
    EXPECT_TRUE(held->holding()) << "the GUI thread ran only once the scan was let go";

    held->release();
    EXPECT_TRUE(waitUntil([&] { return shownEntries().size() == 3; }, 6000));
    EXPECT_FALSE(held->timedOut());
    // The mode pressed while the scan ran holds: no window was chosen behind it.
    QCoreApplication::processEvents();
    for (const WindowInfo &info : chooser->windows()) {
        EXPECT_FALSE(info.checked) << info.hwnd;
    }
}

// A choice made while the scan runs is the one the scan keeps: it works on
// the map as it is when it reaches each window.
TEST_F(ChooserScanTest, AChoiceMadeDuringTheScanIsKept)
{
    held = std::make_unique<HeldPictures>(desktop, 2);
    openInWindowMode();
    ASSERT_TRUE(waitUntil([&] { return held->holding() && shownEntries().size() == 2; }, 6000));
    MirrorItem *second = nullptr;
    for (MirrorItem *entry : shownEntries()) {
        second = entry->sourceWindow() == 11 ? entry : second;
    }
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(clickWithMouse(second->preview()));
    held->release();
    ASSERT_TRUE(waitUntil([&] { return shownEntries().size() == 3; }, 6000));
    QCoreApplication::processEvents();
    QList<HWND> chosen;
    for (const WindowInfo &info : chooser->windows()) {
        if (info.checked) {
            chosen << info.hwnd;
        }
    }
    EXPECT_EQ(chosen, QList<HWND>{11});
}

// A window picked before a scan keeps the pick through the whole scan: the
// windows in front of it are listed unpicked while it is still being read,
// and no other window is announced, not even for a moment (the window's
// thread acts on every window announced).
TEST_F(ChooserScanTest, APickMadeBeforeTheScanIsNeverReplaced)
{
    held = std::make_unique<HeldPictures>(desktop, 5); // the second scan's third window
    openInWindowMode();
    ASSERT_TRUE(waitUntil([&] { return shownEntries().size() == 3; }, 6000));
    MirrorItem *third = shownEntry(12);
    ASSERT_NE(third, nullptr);
    ASSERT_TRUE(clickWithMouse(third->preview()));
    QSignalSpy announced(chooser.get(), &StartMirror::signalSelectedWindowChange);

    chooser->ShowIt(true);
    ASSERT_TRUE(waitUntil([&] { return held->holding() && shownEntries().size() == 2; }, 6000));
    EXPECT_TRUE(zeroTimerFires(1000)); // what the scan sent so far has arrived
    for (MirrorItem *entry : shownEntries()) {
        EXPECT_FALSE(entry->isChecked()) << entry->sourceWindow();
    }
    EXPECT_TRUE(chooser->windows().value(12).checked);
    held->release();
    ASSERT_TRUE(waitUntil([&] { return shownEntries().size() == 3; }, 6000));
    EXPECT_TRUE(zeroTimerFires(1000));
    for (MirrorItem *entry : shownEntries()) {
        EXPECT_EQ(entry->isChecked(), entry->sourceWindow() == 12) << entry->sourceWindow();
    }
    for (const WindowInfo &info : chooser->windows()) {
        EXPECT_EQ(info.checked, info.hwnd == 12) << info.hwnd;
    }
    ASSERT_FALSE(announced.isEmpty());
    for (const QList<QVariant> &arguments : qAsConst(announced)) {
        EXPECT_EQ(arguments.at(0).value<HWND>(), HWND(12));
    }
}

// A picked window whose picture can no longer be taken is not listed and
// loses the pick: the front-most window is picked and announced, as when
// nobody had picked.
TEST_F(ChooserScanTest, APickedWindowThatCannotBePicturedGivesThePickToTheFrontMost)
{
    held = std::make_unique<HeldPictures>(desktop, -1);
    openInWindowMode();
    ASSERT_TRUE(waitUntil([&] { return shownEntries().size() == 3; }, 6000));
    MirrorItem *third = shownEntry(12);
    ASSERT_NE(third, nullptr);
    ASSERT_TRUE(clickWithMouse(third->preview()));
    desktop.update(12, [](FakeDesktop::Window &window) { window.picture = QImage(); });
    QSignalSpy announced(chooser.get(), &StartMirror::signalSelectedWindowChange);

    chooser->ShowIt(true);
    ASSERT_TRUE(
        waitUntil([&] { return !announced.isEmpty() && shownEntries().size() == 2; }, 6000));
    EXPECT_TRUE(zeroTimerFires(1000));
    EXPECT_EQ(announced.last().at(0).value<HWND>(), HWND(10));
    for (MirrorItem *entry : shownEntries()) {
        EXPECT_EQ(entry->isChecked(), entry->sourceWindow() == 10) << entry->sourceWindow();
    }
    EXPECT_FALSE(chooser->windows().contains(12));
    EXPECT_TRUE(chooser->windows().value(10).checked);
}

// A screen reader reads the list's items, not the widgets placed on them:
// each item is named by the whole title of its window, also after the record
// is brought up to date.
TEST_F(ChooserScanTest, ListItemsAreNamedByTheirWindowsTitles)
{
    AccessibleTree::ScreenReaderOn screenReader;
    held = std::make_unique<HeldPictures>(desktop, -1); // none held
    openInWindowMode();
    ASSERT_TRUE(waitUntil([&] { return shownEntries().size() == 3; }, 6000));
    QStringList titles;
    for (MirrorItem *entry : shownEntries()) {
        titles << titleOf(entry->sourceWindow());
        EXPECT_LT(entry->shownTitle().size(), titles.last().size()) << "the label shows it cut";
    }
    EXPECT_EQ(listItemNames(), sortedNames(titles));

    MirrorItem *first = shownEntries().first();
    WindowInfo renamed;
    renamed.hwnd = first->sourceWindow();
    renamed.title = QStringLiteral("Renamed");
    ASSERT_EQ(first->UpdateWinInfo(renamed), 0);
    titles.removeOne(titleOf(first->sourceWindow()));
    titles << QStringLiteral("Renamed");
    EXPECT_EQ(listItemNames(), sortedNames(titles));
}

// Entries arrive one by one into a shown list, which lays them out after
// they were placed: each live picture ends over its entry's still picture
// (within the list's view), not where the picture's label was before the
// layout settled.
TEST_F(ChooserScanTest, EachLivePictureEndsOverItsStillPicture)
{
    held = std::make_unique<HeldPictures>(desktop, -1);
    openInWindowMode();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser.get()));
    ASSERT_TRUE(waitUntil([&] { return shownEntries().size() == 3; }, 6000));
    waitUntil([] { return false; }, 300);
    for (MirrorItem *entry : shownEntries()) {
        SCOPED_TRACE(entry->sourceWindow());
        FakeThumbnails::Registration *registration = thumbnails.live(entry->sourceWindow());
        ASSERT_NE(registration, nullptr);
        auto *label = entry->findChild<QLabel *>(QStringLiteral("label_screenshot"));
        QWidget *top = chooser->window();
        const QRect place(label->mapTo(top, QPoint()), label->size());
        QRect expected = place & QRect(chooser->mapTo(top, QPoint()), chooser->size());
        QWidget *viewport = entry->parentWidget();
        expected &= QRect(viewport->mapTo(top, QPoint()), viewport->size());
        EXPECT_GT(label->width(), 100) << "the entry is laid out";
        // Fitted into the whole label, shown where it is in view.
        EXPECT_EQ(registration->rect, place);
        EXPECT_EQ(entry->liveDestination(), expected);
    }
}

// A screen reader picks a window by the action of its list item, the one
// action Qt gives a list's items: the window is picked as by a press on its
// entry (shown, kept in the map, announced once), and the items read which
// window is picked. Doing it again keeps the pick and announces nothing; the
// list's items filled again by a later scan read the same pick.
TEST_F(ChooserScanTest, AListItemsActionPicksItsWindow)
{
    ActiveScreenReader screenReader;
    ASSERT_TRUE(screenReader.isActive());
    openWithAllListed();
    expectPicked(10, __LINE__);
    QSignalSpy announced(chooser.get(), &StartMirror::signalSelectedWindowChange);

    QAccessibleInterface *second = AccessibleTree::listItem(listInterface(), titleOf(11));
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second->actionInterface(), nullptr);
    const QStringList actions = second->actionInterface()->actionNames();
    ASSERT_FALSE(actions.isEmpty());
    second->actionInterface()->doAction(actions.first());
    EXPECT_TRUE(zeroTimerFires(1000));
    expectPicked(11, __LINE__);
    EXPECT_TRUE(AccessibleTree::listItem(listInterface(), titleOf(11))->state().selected);
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced.first().at(0).value<HWND>(), HWND(11));

    AccessibleTree::listItem(listInterface(), titleOf(11))
        ->actionInterface()
        ->doAction(actions.first());
    EXPECT_TRUE(zeroTimerFires(1000));
    expectPicked(11, __LINE__);
    EXPECT_EQ(announced.size(), 1);

    // The scan empties the list first: wait for that, then for the refill.
    QListWidget *list = chooser->findChild<QListWidget *>(QStringLiteral("window_list"));
    QListWidgetItem *before = list->item(0);
    chooser->ShowIt(true);
    ASSERT_TRUE(waitUntil(
        [&] { return list->count() == 3 && list->item(0) != before && shownEntries().size() == 3; },
        6000));
    EXPECT_TRUE(zeroTimerFires(1000));
    expectPicked(11, __LINE__);
}

// The mouse picks as before, and the list's items follow: a click on an
// entry's picture picks its window, a click beside the picture or on the
// list's empty space changes nothing, the list's arrow keys move the pick on
// from the picked entry, and a mode button pressed clears the pick from the
// items too.
TEST_F(ChooserScanTest, TheListsItemsFollowThePickMadeWithTheMouse)
{
    ActiveScreenReader screenReader;
    openWithAllListed();
    QSignalSpy announced(chooser.get(), &StartMirror::signalSelectedWindowChange);

    ASSERT_TRUE(clickWithMouse(shownEntry(12)->preview()));
    EXPECT_TRUE(zeroTimerFires(1000));
    expectPicked(12, __LINE__);
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced.first().at(0).value<HWND>(), HWND(12));

    // Beside the picture: the entry's own corner, under no child of it.
    MirrorItem *first = shownEntry(10);
    const QPoint beside(first->width() - 2, first->height() - 2);
    ASSERT_EQ(first->childAt(beside), nullptr);
    QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, beside);
    // The list's own space, right of the last entry.
    auto *list = chooser->findChild<QListWidget *>(QStringLiteral("window_list"));
    const QPoint empty(list->viewport()->width() - 4, 4);
    ASSERT_EQ(list->viewport()->childAt(empty), nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, empty);
    EXPECT_TRUE(zeroTimerFires(1000));
    expectPicked(12, __LINE__);
    EXPECT_EQ(announced.size(), 1);

    // The list's keys move the pick on from there, as the action does.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Left);
    EXPECT_TRUE(zeroTimerFires(1000));
    expectPicked(11, __LINE__);
    ASSERT_EQ(announced.size(), 2);
    EXPECT_EQ(announced.last().at(0).value<HWND>(), HWND(11));

    ASSERT_TRUE(clickWithMouse(chooser->modeButton(MirrorTool::Screen)));
    ASSERT_TRUE(waitUntil([&] { return selectedItemNames().empty(); }, 3000));
    expectPicked(0, __LINE__);
}

// A press on the entry of a window that went away since the scan gives up
// the pick made before, in the chooser and not only on the entries: the
// screen is shown and announced as the choice, the list is built again, and
// its items read the front-most window picked, as when nobody had picked,
// not the window picked before.
TEST_F(ChooserScanTest, APressOnAGoneWindowGivesUpThePickMadeBefore)
{
    ActiveScreenReader screenReader;
    openWithAllListed();
    ASSERT_TRUE(clickWithMouse(shownEntry(12)->preview()));
    EXPECT_TRUE(zeroTimerFires(1000));
    expectPicked(12, __LINE__);

    QSignalSpy announced(chooser.get(), &StartMirror::signalSelectedWindowChange);
    QSignalSpy tools(chooser.get(), &StartMirror::signalStartMirrorTool);
    desktop.remove(11);
    ASSERT_TRUE(clickWithMouse(shownEntry(11)->preview()));
    EXPECT_TRUE(chooser->modeButton(MirrorTool::Screen)->isChecked());
    EXPECT_FALSE(chooser->modeButton(MirrorTool::ExtendScreen)->isChecked());
    // The list built again: both windows left shown, one of them picked.
    ASSERT_TRUE(waitUntil(
        [&] {
            return !announced.isEmpty() && shownEntries().size() == 2 &&
                   !selectedItemNames().empty();
        },
        6000));
    EXPECT_TRUE(zeroTimerFires(1000));
    expectPicked(10, __LINE__);
    ASSERT_FALSE(tools.isEmpty());
    EXPECT_EQ(tools.first().at(0).value<MirrorTool>(), MirrorTool::Screen);
    ASSERT_FALSE(announced.isEmpty());
    for (const QList<QVariant> &arguments : qAsConst(announced)) {
        EXPECT_EQ(arguments.at(0).value<HWND>(), HWND(10));
    }
}
