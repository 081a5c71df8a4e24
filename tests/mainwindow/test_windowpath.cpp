// The whole window on the program's own path, on a private X server: built,
// handed its arguments while the welcome page still shows and then shown, as
// the program's main does; real widgets pressed with the mouse, the hotkey
// pressed through XTest. Launch words that keep their pages, the Disconnect
// buttons that end every worker and socket of a connection, Stop Mirroring
// for each kind of receiver view, the receiver taking the view during a cast
// and the start hotkey with nothing connected.

#include "tests/mainwindow/castingfixture.h"
#include "tests/mainwindow/screenpicture.h"

#include "capture/windowpicture.h"
#include "chooser/mirroritem.h"
#include "chooser/startmirror.h"
#include "receiverview/desktop_preview.h"
#include "receiverview/desktop_preview_v2.h"
#include "tests/support/fakeaudioreceiver.h"
#include "tests/support/paramname.h"
#include "tests/support/privatewindowmanager.h"
#include "tests/support/xtestclient.h"
#include "uikit/selecttabitemwidget.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include "platform/windowgeometry.h"
#include "tests/support/headerbarwindow.h"
#include "tests/support/skipunlessci.h"
#include "tests/support/threadcount.h"
#include "tests/support/threadcputime.h"

#include <QMargins>

#include <unistd.h>

#include "tests/support/programwindow.h"
#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <atomic>
#include <iostream>

namespace
{

// Established TCP connections of this namespace (only this process lives in
// it) whose far end is 127.0.0.2:port: the client's side of each connection
// to that receiver port.
int connectionsTo(quint16 port)
{
    QFile table(QStringLiteral("/proc/self/net/tcp"));
    if (!table.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray remote = QByteArrayLiteral("0200007F:") +
                              QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    int count = 0;
    table.readLine(); // the heading
    for (QByteArray line = table.readLine(); !line.isEmpty(); line = table.readLine()) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields.at(2) == remote && fields.at(3) == "01") {
            ++count;
        }
    }
    return count;
}

class WindowPathTest : public XcbCastingFixture
{
protected:
    // As the program's main does it: the window, its arguments while the
    // welcome page still shows, then it is shown.
    void launch(const QStringList &arguments = {})
    {
        sinceStart.start();
        window = std::make_unique<OvelaClientMain>();
        ASSERT_EQ(page(), form().page_welcome);
        pages = std::make_unique<QSignalSpy>(form().stackedWidget, &QStackedWidget::currentChanged);
        handStartArguments(*window, arguments);
        window->move(0, 0);
        window->show();
    }
    template <typename T = QWidget> T *named(const char *name)
    {
        T *widget = window->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name << " not found";
        return widget;
    }
    // A left click in the middle of a shown widget.
    bool click(QWidget *widget)
    {
        if (!widget || !waitUntil([widget] { return widget->isVisible(); })) {
            ADD_FAILURE() << (widget ? widget->objectName().toStdString() : "no widget")
                          << " is not shown";
            return false;
        }
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
        return true;
    }
    // The receiver's address typed into the field of the page shown, then
    // Return; true once the connected page shows.
    bool typeAddress()
    {
        auto *field = page()->findChild<QLineEdit *>(QStringLiteral("lineEdit_pincode"));
        if (!field) {
            ADD_FAILURE() << "no address field on the page shown";
            return false;
        }
        window->activateWindow();
        field->setFocus();
        if (!waitUntil([field] { return field->hasFocus(); })) {
            ADD_FAILURE() << "the address field takes no focus";
            return false;
        }
        field->clear();
        QTest::keyClicks(field, receiver.ip());
        QTest::keyClick(field, Qt::Key_Return);
        return waitUntil([this] {
            return window->layoutStatus() == codeOf(LayoutStatus::STATUS_CONNECTED) &&
                   page() == form().page_connected;
        });
    }
    // The share card, then Start Sharing: true once the cast is live.
    bool shareTheScreen()
    {
        if (!click(named("widget_12")) || page() != form().page_select) {
            ADD_FAILURE() << "the share card did not open the select page";
            return false;
        }
        return click(named("startSharingButton")) &&
               waitUntil([this] { return page() == form().page_live_preview; });
    }
    void snapshot(const char *name)
    {
        saveScreenPicture(QStringLiteral("windowpath_%1").arg(QLatin1String(name)));
    }
    // Lets the event loop run until `ms` after the window was built.
    void runUntilSinceStart(qint64 ms)
    {
        waitUntil([&] { return sinceStart.elapsed() >= ms; }, int(ms) + 1000);
    }
    // Names of the main pages shown since the window was built, in order.
    QStringList pagesShown()
    {
        QStringList names;
        for (const QList<QVariant> &change : *pages) {
            names << form().stackedWidget->widget(change.at(0).toInt())->objectName();
        }
        return names;
    }

    // The workers and sockets of the connection: {heartbeat, moderator or
    // keep-alive} threads and their connections to the receiver.
    struct Workers {
        int heartbeatThreads;
        int channelThreads;
        int heartbeatSockets;
        int channelSockets;
        bool operator==(const Workers &o) const
        {
            return heartbeatThreads == o.heartbeatThreads && channelThreads == o.channelThreads &&
                   heartbeatSockets == o.heartbeatSockets && channelSockets == o.channelSockets;
        }
    };
    Workers workers(bool moderator)
    {
        return Workers{threadsNamed("kv-heartbeat"),
                       threadsNamed(moderator ? "kv-moderator" : "kv-keepalive"),
                       connectionsTo(receiver.heartbeat().port()),
                       connectionsTo(moderator ? receiver.moderator().port() : quint16(8121))};
    }
    static std::string text(const Workers &w)
    {
        return "threads " + std::to_string(w.heartbeatThreads) + "/" +
               std::to_string(w.channelThreads) + ", sockets " +
               std::to_string(w.heartbeatSockets) + "/" + std::to_string(w.channelSockets);
    }

    QElapsedTimer sinceStart;
    std::unique_ptr<QSignalSpy> pages;
};

// --- Launch words ---------------------------------------------------------

struct LaunchWordCase {
    const char *word;
    const char *page;
};

class LaunchWordTest : public WindowPathTest, public ::testing::WithParamInterface<LaunchWordCase>
{
};

// The word's page is still up 5 s after start: the welcome page's own timer
// (3 s) no longer replaces it by the device list.
TEST_P(LaunchWordTest, ItsPageStaysAfterTheWelcomeTime)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const LaunchWordCase &c = GetParam();
    ASSERT_TRUE(startReceiver());
    receiver.moderator().setClientInfoExtra(QJsonObject{{"castMode", 1}, {"mirrorMode", 1}});
    ASSERT_TRUE(startSession());
    launch({receiver.ip(), QString::fromLatin1(c.word)});
    QWidget *expected = form().stackedWidget->findChild<QWidget *>(QString::fromLatin1(c.page));
    ASSERT_NE(expected, nullptr);
    ASSERT_TRUE(waitUntil([&] { return page() == expected; }));
    runUntilSinceStart(5500);
    snapshot(c.word);
    EXPECT_EQ(page(), expected) << "replaced by " << page()->objectName().toStdString();
    // The connected page at once, then the word's page; never the device
    // list in between.
    const QStringList shown = pagesShown();
    const bool listShown = shown.contains(QStringLiteral("page_devices")) ||
                           shown.contains(QStringLiteral("page_not_find_device"));
    EXPECT_FALSE(listShown) << shown.join(QLatin1Char(' ')).toStdString();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first(), QStringLiteral("page_connected"));
    const QString word = QString::fromLatin1(c.word);
    if (word == QLatin1String("sharescreen")) {
        EXPECT_TRUE(window->isCasting());
        EXPECT_TRUE(window->mirrorBar()->isVisible());
    } else if (word == QLatin1String("tvmirror")) {
        ASSERT_NE(window->previewControl(), nullptr);
        EXPECT_TRUE(window->previewControl()->isPreviewing());
        EXPECT_TRUE(window->tvMirrorTimer().isActive());
    } else {
        // The window chooser with its Window tab, ready for the user's pick.
        EXPECT_EQ(window->shareType(), OvelaClientMain::ShareType::Window);
        EXPECT_EQ(named<SelectTabItemWidget>("selectTabBarWidget")->currentSource(),
                  SourceTab::Window);
        EXPECT_EQ(form().stackwidget->currentIndex(), 0);
        auto *chooser = named<StartMirror>("widget_45Page1");
        ASSERT_NE(chooser, nullptr);
        EXPECT_TRUE(chooser->isVisible());
        EXPECT_TRUE(window->isCastPermitted());
        EXPECT_FALSE(window->isCasting()) << "casting waits for the user's window";
    }
}

INSTANTIATE_TEST_SUITE_P(Words, LaunchWordTest,
                         ::testing::Values(LaunchWordCase{"sharescreen", "page_live_preview"},
                                           LaunchWordCase{"tvmirror", "page_mirror_preview"},
                                           LaunchWordCase{"shareapp", "page_select"}),
                         [](const ::testing::TestParamInfo<LaunchWordCase> &info) {
                             return std::string(info.param.word);
                         });

// shareapp, then the person's pick among two windows in the chooser and
// Start Sharing: the picked window is cast.
TEST_F(WindowPathTest, ShareAppCastsTheWindowThePersonPicks)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const std::vector<std::unique_ptr<QWidget>> shared =
        showWindows({"First window", "Second window"}, QPoint(1000, 100), 400, QSize(400, 300));
    ASSERT_TRUE(waitUntilExposed(shared));
    ASSERT_TRUE(startReceiver());
    receiver.moderator().setClientInfoExtra(QJsonObject{{"castMode", 1}});
    ASSERT_TRUE(startSession());
    launch({receiver.ip(), QStringLiteral("shareapp")});
    ASSERT_TRUE(waitUntil([this] { return page() == form().page_select; }));

    // Both windows listed; the person picks the one the chooser did not
    // preselect.
    MirrorItem *entry = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        entry = nullptr;
        int listed = 0;
        for (MirrorItem *item : form().widget_45Page1->findChildren<MirrorItem *>()) {
            for (const auto &widget : shared) {
                if (item->isVisible() && item->sourceWindow() == HWND(widget->winId())) {
                    ++listed;
                    entry = item->isChecked() ? entry : item;
                }
            }
        }
        return listed == 2 && entry;
    })) << "the chooser does not list both windows";
    const HWND picked = entry->sourceWindow();
    snapshot("shareapp_chooser");
    ASSERT_TRUE(click(entry->preview()));
    EXPECT_EQ(window->shareWindow(), picked);
    ASSERT_TRUE(click(named("startSharingButton")));
    ASSERT_TRUE(waitUntil([this] { return page() == form().page_live_preview; }));
    EXPECT_EQ(window->shareType(), OvelaClientMain::ShareType::Window);
    EXPECT_EQ(window->castingWindow(), picked);
}

// The chooser's entries in the order the list shows them, front-most first.
QList<MirrorItem *> listedEntries(StartMirror *chooser)
{
    QList<MirrorItem *> entries;
    auto *list = chooser->findChild<QListWidget *>(QStringLiteral("window_list"));
    for (int row = 0; list && row < list->count(); ++row) {
        if (auto *entry = qobject_cast<MirrorItem *>(list->itemWidget(list->item(row)))) {
            entries << entry;
        }
    }
    return entries;
}

// Whether the picture's middle shows the colour (a scaled picture blends a
// little at its edges, never in its middle).
bool showsColour(const QLabel *label, QColor colour)
{
    const QImage picture = label->pixmap(Qt::ReturnByValue).toImage();
    if (picture.isNull()) {
        return false;
    }
    const QColor middle = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    return qAbs(middle.red() - colour.red()) < 8 && qAbs(middle.green() - colour.green()) < 8 &&
           qAbs(middle.blue() - colour.blue()) < 8;
}

// Three windows of three colours, one below another at the screen's right.
struct ColouredWindows {
    ColouredWindows()
        : shown(showWindows({"Red window", "Green window", "Blue window"}, QPoint(1500, 80), 300,
                            QSize(400, 250)))
    {
        for (size_t i = 0; i < shown.size(); ++i) {
            QPalette palette = shown[i]->palette();
            palette.setColor(QPalette::Window, colours[i]);
            shown[i]->setPalette(palette);
            shown[i]->setAutoFillBackground(true);
            shown[i]->update();
        }
    }
    QColor colourOf(HWND window) const
    {
        for (size_t i = 0; i < shown.size(); ++i) {
            if (HWND(shown[i]->winId()) == window) {
                return colours[i];
            }
        }
        return QColor(Qt::gray);
    }
    // The chooser's entries of these windows, front-most first.
    QList<MirrorItem *> listedIn(StartMirror *chooser) const
    {
        QList<MirrorItem *> listed;
        for (MirrorItem *entry : listedEntries(chooser)) {
            if (entry->isVisible() && colourOf(entry->sourceWindow()) != QColor(Qt::gray)) {
                listed << entry;
            }
        }
        return listed;
    }

    const QColor colours[3] = {QColor(200, 30, 30), QColor(30, 170, 60), QColor(40, 60, 210)};
    const std::vector<std::unique_ptr<QWidget>> shown;
};

// The chooser scan's still pictures, each in its window's colour. The
// picture of a window that the test holds is taken once the test lets it go
// (or 8 s pass, so that a window thread that waits for the scan fails the
// case instead of hanging it); a refused window cannot be pictured.
class ScanPictures
{
public:
    explicit ScanPictures(const ColouredWindows &windows) : m_windows(windows)
    {
        WindowPicture::setTaker([this](HWND window, QImage *picture) {
            if (window == m_refused) {
                return false;
            }
            if (window == m_held.load() && m_held.exchange(0) == window) {
                m_holding = true;
                m_release.tryAcquire(1, 8000);
                m_holding = false;
            }
            *picture = QImage(400, 250, QImage::Format_RGB32);
            picture->fill(m_windows.colourOf(window));
            return true;
        });
    }
    ~ScanPictures()
    {
        release();
        WindowPicture::setTaker({});
    }
    // The next picture of the window waits for release().
    void hold(HWND window) { m_held = window; }
    void release() { m_release.release(); }
    bool holding() const { return m_holding; }
    // From now on the window cannot be pictured.
    void refuse(HWND window) { m_refused = window; }

private:
    const ColouredWindows &m_windows;
    std::atomic<HWND> m_held{0};
    std::atomic<HWND> m_refused{0};
    std::atomic<bool> m_holding{false};
    QSemaphore m_release;
};

// The chooser's scans that have ended, counted on the window's thread: once
// the count has grown, all that the scan announced before its end has
// arrived there too.
class ScanEnds : public QObject
{
public:
    explicit ScanEnds(StartMirror *chooser)
    {
        connect(
            chooser, &StartMirror::signalUpdateListPos, this, [this] { ++m_count; },
            Qt::QueuedConnection);
    }
    int count() const { return m_count; }

private:
    int m_count = 0;
};

// The live preview's cases: three windows of three colours whose scan
// pictures the test controls, connected, on the select page's Window tab
// with the three listed.
class LivePreviewTest : public WindowPathTest
{
protected:
    void openWindowTab()
    {
        windows = std::make_unique<ColouredWindows>();
        pictures = std::make_unique<ScanPictures>(*windows);
        ASSERT_TRUE(waitUntilExposed(windows->shown));
        ASSERT_NO_FATAL_FAILURE(connectFree());
        ASSERT_TRUE(openShareCard());
        chooser = form().widget_45Page1;
        scans = std::make_unique<ScanEnds>(chooser);
        ASSERT_TRUE(clickWithMouse(form().selectTabBarWidget->tabWidget(0)));
        ASSERT_TRUE(waitUntil([&] { return windows->listedIn(chooser).size() == 3; }))
            << "the three windows are listed";
    }

    // Made once the fixture is set up; the pictures go before their windows.
    std::unique_ptr<ColouredWindows> windows;
    std::unique_ptr<ScanPictures> pictures;
    StartMirror *chooser = nullptr;
    std::unique_ptr<ScanEnds> scans;
};

// Three windows of three colours; the one the chooser lists third is picked
// with the mouse on the Window tab, then Start Sharing: the receiver gets it.
// The scan that Start Sharing runs is held at the picked window's picture
// until the window has acted on all it announced before it (the front-most
// window comes first): the pick stays, and the live preview pictures it.
// Switch Source opens on the Window tab with it still picked, and Start
// Sharing again keeps the cast as it is.
TEST_F(LivePreviewTest, TheLivePreviewShowsThePickedWindowThroughScansAndSwitchSource)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(openWindowTab());
    MirrorItem *third = windows->listedIn(chooser).at(2);
    ASSERT_FALSE(third->isChecked()) << "the chooser offers the front-most window";
    const HWND picked = third->sourceWindow();
    const QColor pickedColour = windows->colourOf(picked);
    ASSERT_TRUE(clickWithMouse(third->preview()));
    ASSERT_EQ(window->shareWindow(), picked);

    const int scansBefore = scans->count();
    pictures->hold(picked);
    ASSERT_TRUE(clickWithMouse(form().startSharingButton));
    ASSERT_TRUE(waitUntil([&] { return pictures->holding(); }))
        << "the scan that Start Sharing runs did not reach the picked window";
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    pictures->release();
    ASSERT_TRUE(waitUntil([this] { return page() == form().page_live_preview; }));
    EXPECT_EQ(window->castingWindow(), picked);
    ASSERT_TRUE(waitUntil([&] { return scans->count() > scansBefore; }))
        << "the scan that Start Sharing runs did not end";
    EXPECT_EQ(window->shareWindow(), picked) << "a scan replaced the person's pick";
    EXPECT_EQ(window->sharePreviewRequest().window, picked);
    EXPECT_TRUE(waitUntil([&] { return showsColour(window->livePreviewLabel(), pickedColour); }))
        << "the live preview does not picture the cast window";
    snapshot("live_preview_of_the_picked_window");

    // Switch Source: the Window tab, the cast window still picked.
    desktop_rtsp *cast = window->castingSession();
    const int setupsBefore = setups();
    const int startsBefore = starts();
    const int scansAtSwitch = scans->count();
    ASSERT_TRUE(clickWithMouse(form().actionSwitchSourceButton));
    ASSERT_EQ(page(), form().page_select);
    EXPECT_EQ(form().selectTabBarWidget->currentSource(), SourceTab::Window);
    ASSERT_TRUE(waitUntil([&] { return scans->count() > scansAtSwitch; }));
    ASSERT_EQ(windows->listedIn(chooser).size(), 3);
    MirrorItem *pickedEntry = nullptr;
    for (MirrorItem *entry : windows->listedIn(chooser)) {
        EXPECT_EQ(entry->isChecked(), entry->sourceWindow() == picked) << entry->sourceWindow();
        pickedEntry = entry->sourceWindow() == picked ? entry : pickedEntry;
    }
    EXPECT_NE(pickedEntry, nullptr);
    EXPECT_EQ(window->shareWindow(), picked);
    snapshot("switch_source_on_the_window_tab");

    // Start Sharing on the same window: no change, the cast goes on.
    ASSERT_TRUE(clickWithMouse(form().startSharingButton));
    ASSERT_TRUE(waitUntil([this] { return page() == form().page_live_preview; }));
    EXPECT_EQ(window->castingSession(), cast);
    EXPECT_EQ(window->castingWindow(), picked);
    EXPECT_EQ(setups(), setupsBefore);
    EXPECT_EQ(starts(), startsBefore);
    EXPECT_TRUE(waitUntil([&] { return showsColour(window->livePreviewLabel(), pickedColour); }));
}

// The picked window cannot be pictured by the scan that Start Sharing runs:
// the chooser offers the front-most window in its place, while the cast and
// the live preview stay with the window being cast.
TEST_F(LivePreviewTest, TheLivePreviewFollowsTheCastWindowWhenTheChooserLosesIt)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(openWindowTab());
    const HWND front = windows->listedIn(chooser).at(0)->sourceWindow();
    MirrorItem *third = windows->listedIn(chooser).at(2);
    const HWND picked = third->sourceWindow();
    ASSERT_TRUE(clickWithMouse(third->preview()));
    ASSERT_EQ(window->shareWindow(), picked);

    const int scansBefore = scans->count();
    pictures->refuse(picked);
    ASSERT_TRUE(clickWithMouse(form().startSharingButton));
    ASSERT_TRUE(waitUntil([this] { return page() == form().page_live_preview; }));
    ASSERT_TRUE(waitUntil([&] { return scans->count() > scansBefore; }));
    ASSERT_EQ(window->shareWindow(), front) << "the chooser kept a window it could not list";
    EXPECT_EQ(window->castingWindow(), picked);
    EXPECT_EQ(window->sharePreviewRequest().window, picked);
    EXPECT_TRUE(waitUntil([&] {
        return showsColour(window->livePreviewLabel(), windows->colourOf(picked));
    })) << "the live preview does not picture the cast window";
    snapshot("live_preview_of_the_cast_window_after_the_pick_moved");
}

// --- Disconnect buttons ---------------------------------------------------

struct DisconnectCase {
    const char *name;
    const char *button;
    bool moderator;
};

class DisconnectButtonTest : public WindowPathTest,
                             public ::testing::WithParamInterface<DisconnectCase>
{
};

// A cast, the page's Disconnect, then a new connection: the first ends every
// worker and socket of the connection, the second leaves one of each, and
// only the newest heartbeat connection is heard from.
TEST_P(DisconnectButtonTest, EndsEveryConnectionAndAReconnectLeavesOneOfEach)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const DisconnectCase &c = GetParam();
    FakeReceiver::Options options;
    options.moderator = c.moderator;
    ASSERT_TRUE(startReceiver(options));
    if (c.moderator) {
        receiver.moderator().setClientInfoExtra(QJsonObject{{"castMode", 1}});
    } else {
        receiver.textChannel().setLineCount("CHECKPASSWORD", 1);
    }
    ASSERT_TRUE(startSession());
    launch();
    ASSERT_TRUE(waitUntil([this] { return page() == form().page_devices; }));
    ASSERT_TRUE(typeAddress());
    const Workers one{1, 1, 1, 1};
    ASSERT_TRUE(waitUntil([&] { return workers(c.moderator) == one; }))
        << text(workers(c.moderator));

    ASSERT_TRUE(shareTheScreen());
    if (QLatin1String(c.button) == QLatin1String("selectPageDisconnectButton")) {
        // Switch source during the cast: the select page with the cast on.
        ASSERT_TRUE(click(named("actionSwitchSourceButton")));
        ASSERT_EQ(page(), form().page_select);
        ASSERT_TRUE(window->isCasting());
    }
    snapshot(c.name);
    ASSERT_TRUE(click(named<QPushButton>(c.button)));

    const Workers none{0, 0, 0, 0};
    EXPECT_TRUE(waitUntil([&] {
        return workers(c.moderator) == none && threadsNamed("kv-session") == 0;
    })) << text(workers(c.moderator));
    EXPECT_FALSE(window->isCasting());
    EXPECT_TRUE(window->connectedServer().ip.isEmpty());
    EXPECT_TRUE(page() == form().page_devices || page() == form().page_not_find_device)
        << page()->objectName().toStdString();
    EXPECT_TRUE(waitUntil([&] { return requestsOf(QStringLiteral("TEARDOWN")).size() == 1; }));
    if (c.moderator) {
        EXPECT_TRUE(receiver.moderator().waitForLineContaining("\"disconnect\"", 5000));
    } else {
        EXPECT_TRUE(waitUntil([&] {
            for (const FakeTextRequest &request : receiver.textChannel().requests()) {
                if (request.command == "sayByebye") {
                    return true;
                }
            }
            return false;
        }));
    }

    // Connected again: one of each, and the heartbeats come from one
    // connection only, the one the new heartbeat made (its worker is there
    // a moment before the fake has taken its connection).
    const int ended = receiver.heartbeat().connectionCount();
    ASSERT_TRUE(typeAddress());
    ASSERT_TRUE(waitUntil([&] { return workers(c.moderator) == one; }))
        << text(workers(c.moderator));
    ASSERT_TRUE(waitUntil([&] { return receiver.heartbeat().connectionCount() > ended; }));
    const int newest = receiver.heartbeat().connectionCount();
    const int before = receiver.heartbeat().requests().size();
    QElapsedTimer quiet;
    quiet.start();
    waitUntil([&] { return quiet.elapsed() > 2000; }, 3000);
    EXPECT_EQ(workers(c.moderator), one) << text(workers(c.moderator));
    const QList<FakeHeartbeatRequest> requests = receiver.heartbeat().requests();
    ASSERT_GT(requests.size(), before + 1);
    for (int i = before; i < requests.size(); ++i) {
        EXPECT_EQ(requests.at(i).connection, newest) << "a heartbeat of an ended connection";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, DisconnectButtonTest,
    ::testing::Values(DisconnectCase{"live_preview_moderator", "livePreviewDisconnectButton", true},
                      DisconnectCase{"live_preview_legacy", "livePreviewDisconnectButton", false},
                      DisconnectCase{"select_page_moderator", "selectPageDisconnectButton", true},
                      DisconnectCase{"select_page_legacy", "selectPageDisconnectButton", false}),
    [](const ::testing::TestParamInfo<DisconnectCase> &info) {
        return std::string(info.param.name);
    });

class SecondConnectionTest : public WindowPathTest, public ::testing::WithParamInterface<bool>
{
};

// A connection started while one runs ends the first's workers before it
// makes its own: one of each. While connected no page offers an address
// field or a receiver list; a person starts the second one by starting the
// program again with the receiver's address (a shortcut, a link), whose
// arguments the running window gets as the second start's message, with the
// window brought back as main brings it.
TEST_P(SecondConnectionTest, EndsTheFirstsWorkersFirst)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const bool moderator = GetParam();
    FakeReceiver::Options options;
    options.moderator = moderator;
    ASSERT_TRUE(startReceiver(options));
    if (!moderator) {
        receiver.textChannel().setLineCount("CHECKPASSWORD", 1);
    }
    launch();
    ASSERT_TRUE(waitUntil([this] { return page() == form().page_devices; }));
    ASSERT_TRUE(typeAddress());
    const Workers one{1, 1, 1, 1};
    ASSERT_TRUE(waitUntil([&] { return workers(moderator) == one; })) << text(workers(moderator));
    const int heartbeatConnections = receiver.heartbeat().connectionCount();

    window->raise();
    window->activateWindow();
    window->showNormal();
    window->dealInstanceMessage(QStringLiteral("startArg&&") + receiver.ip());
    ASSERT_TRUE(
        waitUntil([&] { return receiver.heartbeat().connectionCount() > heartbeatConnections; }));
    ASSERT_TRUE(waitUntil(
        [this] { return window->layoutStatus() == codeOf(LayoutStatus::STATUS_CONNECTED); }));
    EXPECT_TRUE(waitUntil([&] { return workers(moderator) == one; })) << text(workers(moderator));
    QElapsedTimer quiet;
    quiet.start();
    waitUntil([&] { return quiet.elapsed() > 1500; }, 2500);
    EXPECT_EQ(workers(moderator), one) << text(workers(moderator));
}

INSTANTIATE_TEST_SUITE_P(Channels, SecondConnectionTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "moderator" : "legacy");
                         });

// --- Stop Mirroring -------------------------------------------------------

class StopMirroringTest : public WindowPathTest, public ::testing::WithParamInterface<bool>
{
};

// The TV-mirror card, then Stop Mirroring: the view that runs for this
// receiver stops (its threads and its picture requests end) and the
// connected page shows.
TEST_P(StopMirroringTest, StopsTheViewThatRuns)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const bool previewV2 = GetParam();
    FakeReceiver::Options options;
    options.previewV2 = previewV2;
    ASSERT_TRUE(startReceiver(options));
    receiver.moderator().setClientInfoExtra(QJsonObject{{"mirrorMode", 1}});
    FakeAudioReceiver pictures; // the receiver's still-picture port
    ASSERT_TRUE(pictures.bind(receiver.ip(), 48689));
    launch();
    ASSERT_TRUE(waitUntil([this] { return page() == form().page_devices; }));
    ASSERT_TRUE(typeAddress());
    ASSERT_TRUE(
        waitUntil([this] { return window->receiverState().mirrorMode == MirrorMode::Touch; }));

    ASSERT_TRUE(click(named("widget_17")));
    ASSERT_EQ(page(), form().page_mirror_preview);
    desktop_preview_control *view = window->previewControl();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isPreviewing());
    auto *still = dynamic_cast<desktop_preview *>(view);
    EXPECT_EQ(still != nullptr, !previewV2);
    if (still) {
        EXPECT_TRUE(waitUntil([&] { return threadsNamed("kv-stillpicture") == 1; }));
        EXPECT_FALSE(pictures.receive(1, 5000).empty()) << "no picture request";
        EXPECT_TRUE(still->isVisible());
    }
    snapshot(previewV2 ? "tv_mirror_embedded" : "tv_mirror_still");

    ASSERT_TRUE(click(named("actionStopSharingButton_2")));
    EXPECT_FALSE(view->isPreviewing());
    EXPECT_EQ(page(), form().page_connected);
    EXPECT_FALSE(window->tvMirrorTimer().isActive());
    EXPECT_TRUE(waitUntil([] {
        return threadsNamed("kv-stillpicture") == 0 && threadsNamed("kv-viewcommand") == 0;
    }));
    if (still) {
        EXPECT_FALSE(still->isVisible());
        pictures.drain();
        EXPECT_TRUE(pictures.receive(1, 2000).empty()) << "picture requests go on";
    } else {
        EXPECT_EQ(log->count(QStringLiteral("desktop_eventhelper::sendStopTvMirror")), 1);
        EXPECT_FALSE(form().widget_view_video->isVisible());
    }
}

INSTANTIATE_TEST_SUITE_P(Views, StopMirroringTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "embedded_view" : "still_pictures");
                         });

// --- The receiver takes the view -------------------------------------------

// During a cast the receiver takes the view (mirror control on): the cast
// ends, and with it its live-preview page, clock and picture.
TEST_F(WindowPathTest, ReceiverTakingTheViewEndsTheCastsPage)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_TRUE(startReceiver());
    receiver.moderator().setClientInfoExtra(QJsonObject{{"castMode", 1}});
    ASSERT_TRUE(startSession());
    launch();
    ASSERT_TRUE(waitUntil([this] { return page() == form().page_devices; }));
    ASSERT_TRUE(typeAddress());
    ASSERT_TRUE(shareTheScreen());
    ASSERT_TRUE(waitUntil([this] { return window->castTimer().isActive(); }));

    receiver.moderator().pushLine(R"({"mirrorControl":1})");
    ASSERT_TRUE(waitUntil(
        [this] { return window->layoutStatus() == codeOf(LayoutStatus::STATUS_MIRROR_CONTROL); }));
    EXPECT_FALSE(window->isCasting());
    EXPECT_EQ(page(), form().page_connected);
    EXPECT_FALSE(window->mirrorBar()->isVisible());
    EXPECT_EQ(form().livePreviewElapsedLabel->text(), QStringLiteral("00:00"));
    const QPixmap picture = window->livePreviewLabel()
                                ? window->livePreviewLabel()->pixmap(Qt::ReturnByValue)
                                : QPixmap();
    EXPECT_TRUE(picture.isNull()) << "a stale picture stays";
    EXPECT_TRUE(waitUntil([&] { return requestsOf(QStringLiteral("TEARDOWN")).size() == 1; }));
    snapshot("receiver_takes_view");
}

// --- The start hotkey without a receiver ------------------------------------

// The network is lost (no local address): on the network error page Ctrl+E,
// pressed as a person presses it, starts nothing.
TEST_F(WindowPathTest, StartHotkeyWithNothingConnectedDoesNothing)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    HardInfoManager::setAdapterTableSource([]() -> std::optional<AdapterTable> {
        return AdapterTable(); // a PC without an address
    });
    launch();
    ASSERT_TRUE(waitUntil(
        [this] { return window->layoutStatus() == codeOf(LayoutStatus::STATUS_NETWORK_LOST); }));
    ASSERT_TRUE(waitUntil([this] { return page() == form().page_not_find_device; }));
    QSignalSpy codes(window.get(), &OvelaClientMain::signalNotifyStatus);
    XTestClient keyboard;
    ASSERT_TRUE(keyboard.isOpen());
    keyboard.chord({XK_Control_L}, XK_e);
    ASSERT_TRUE(
        waitUntil([this] { return log->count(QStringLiteral("Hotkey Ctrl+E triggered")) == 1; }));
    QElapsedTimer settle;
    settle.start();
    waitUntil([&] { return settle.elapsed() > 500; }, 1500);
    EXPECT_TRUE(codes.isEmpty());
    EXPECT_FALSE(window->mirrorBar()->isVisible());
    EXPECT_FALSE(window->isCasting());
    EXPECT_EQ(page(), form().page_not_find_device);
    EXPECT_EQ(window->layoutStatus(), codeOf(LayoutStatus::STATUS_NETWORK_LOST));
    snapshot("hotkey_network_error");
}

// --- A window cast on each desktop -----------------------------------------

// Whether two colours are alike within what the cast's encoding changes.
bool alike(QColor a, QColor b, int within)
{
    return qAbs(a.red() - b.red()) < within && qAbs(a.green() - b.green()) < within &&
           qAbs(a.blue() - b.blue()) < within;
}

// The middle of a picture, black when there is none.
QColor middleOf(const QImage &picture)
{
    return picture.isNull() ? QColor(Qt::black)
                            : picture.pixelColor(picture.width() / 2, picture.height() / 2);
}

// The window path with a window manager of a person's desktop running (none,
// openbox, xcompmgr, metacity), started before any window shows.
class WindowCastOnADesktopTest : public WindowPathTest,
                                 public ::testing::WithParamInterface<PrivateWindowManager::Kind>
{
protected:
    void SetUp() override
    {
        WindowPathTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        QString why;
        ASSERT_TRUE(manager.start(GetParam(), &why)) << why.toStdString();
    }
    void TearDown() override
    {
        WindowPathTest::TearDown();
        manager.stop();
    }
    PrivateWindowManager manager;
};

// Three windows of three colours. The chooser's Window tab, pressed with the
// mouse, shows each window's colour in its entry; the third one picked with
// the mouse and Start Sharing: the receiver decodes that window's colour and
// the live preview shows it.
TEST_P(WindowCastOnADesktopTest, ThePickedWindowReachesTheReceiverThePreviewAndTheThumbnails)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const std::vector<std::unique_ptr<QWidget>> shared = showWindows(
        {"Red window", "Green window", "Blue window"}, QPoint(1500, 80), 300, QSize(400, 250));
    const QColor colours[] = {QColor(200, 30, 30), QColor(30, 170, 60), QColor(40, 60, 210)};
    for (size_t i = 0; i < shared.size(); ++i) {
        QPalette palette = shared[i]->palette();
        palette.setColor(QPalette::Window, colours[i]);
        shared[i]->setPalette(palette);
        shared[i]->setAutoFillBackground(true);
        shared[i]->update();
    }
    ASSERT_TRUE(waitUntilExposed(shared));
    const auto colourOf = [&](HWND window) {
        for (size_t i = 0; i < shared.size(); ++i) {
            if (HWND(shared[i]->winId()) == window) {
                return colours[i];
            }
        }
        return QColor(Qt::black);
    };
    ASSERT_NO_FATAL_FAILURE(connectFree());
    ASSERT_TRUE(openShareCard());
    StartMirror *chooser = form().widget_45Page1;
    const auto ours = [&] {
        QList<MirrorItem *> listed;
        for (MirrorItem *entry : listedEntries(chooser)) {
            if (entry->isVisible() && colourOf(entry->sourceWindow()) != QColor(Qt::black)) {
                listed << entry;
            }
        }
        return listed;
    };
    ASSERT_TRUE(clickWithMouse(form().selectTabBarWidget->tabWidget(0)));
    ASSERT_TRUE(waitUntil([&] { return ours().size() == 3; })) << "the three windows are listed";
    for (MirrorItem *entry : ours()) {
        const QColor colour = colourOf(entry->sourceWindow());
        SCOPED_TRACE(colour.name().toStdString());
        EXPECT_TRUE(alike(middleOf(entry->stillPicture().toImage()), colour, 8))
            << middleOf(entry->stillPicture().toImage()).name().toStdString();
        EXPECT_TRUE(waitUntil(
            [&] { return alike(middleOf(entry->livePicture().toImage()), colour, 8); }, 5000))
            << middleOf(entry->livePicture().toImage()).name().toStdString();
    }
    snapshot(("desktop_chooser_" + PrivateWindowManager::name(GetParam())).c_str());

    MirrorItem *third = ours().at(2);
    const HWND picked = third->sourceWindow();
    const QColor pickedColour = colourOf(picked);
    ASSERT_TRUE(clickWithMouse(third->preview()));
    ASSERT_EQ(window->shareWindow(), picked);
    ASSERT_TRUE(clickWithMouse(form().startSharingButton));
    ASSERT_TRUE(waitUntil([this] { return page() == form().page_live_preview; }));
    EXPECT_EQ(window->castingWindow(), picked);
    EXPECT_TRUE(waitUntil([&] {
        return session.decodedFrames() > 0 &&
               alike(middleOf(session.lastDecodedFrame()), pickedColour, 20);
    })) << "the receiver decodes "
        << middleOf(session.lastDecodedFrame()).name().toStdString();
    EXPECT_TRUE(waitUntil([&] { return showsColour(window->livePreviewLabel(), pickedColour); }))
        << "the live preview does not picture the cast window";
    snapshot(("desktop_live_preview_" + PrivateWindowManager::name(GetParam())).c_str());
}

// The invisible margin that a window announces (left, top, right, bottom), as
// an X client reads it; none when it announces none.
QMargins announcedMargin(Display *display, Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    QMargins margin;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_GTK_FRAME_EXTENTS", False), 0, 4,
                           False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data && format == 32 && count == 4) {
        const auto *v = reinterpret_cast<const long *>(data);
        margin = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
    }
    if (data) {
        XFree(data);
    }
    return margin;
}

// Minimised as the desktop does it: by the manager where one runs, else as a
// manager would (WM_STATE iconic, unmapped); and brought back.
void minimise(Display *display, Window window, bool manager)
{
    if (manager) {
        XIconifyWindow(display, window, DefaultScreen(display));
    } else {
        const Atom state = XInternAtom(display, "WM_STATE", False);
        const long value[2] = {3, 0}; // IconicState, no icon window
        XChangeProperty(display, window, state, state, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(value), 2);
        XUnmapWindow(display, window);
    }
    XSync(display, False);
}
void restore(Display *display, Window window, bool manager)
{
    if (!manager) {
        XDeleteProperty(display, window, XInternAtom(display, "WM_STATE", False));
    }
    XMapRaised(display, window);
    XSync(display, False);
}

// A GTK window with a header bar is cast, and a window of another colour
// lies behind the (translucent) main window. The receiver decodes the window
// a person sees, without the invisible shadow margin GTK draws around it
// under a manager that announces one; the live preview shows it opaque,
// nothing of the window behind. Minimised, the cast costs next to nothing
// and says so once, not every frame; back, its frames come again.
TEST_P(WindowCastOnADesktopTest, TheCastWindowIsWhatAPersonSeesOfItAndCostsNothingMinimised)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const QColor behindColour(30, 170, 60);
    const QColor body(40, 60, 210);
    const std::vector<std::unique_ptr<QWidget>> behind =
        showWindows({"Behind the main window"}, QPoint(0, 0), 0, QSize(1100, 720));
    QPalette palette = behind[0]->palette();
    palette.setColor(QPalette::Window, behindColour);
    behind[0]->setPalette(palette);
    behind[0]->setAutoFillBackground(true);
    ASSERT_TRUE(waitUntilExposed(behind));
    HeaderBarWindow gtk;
    QString why;
    if (!gtk.start(QStringLiteral("Header bar window"), QRect(1300, 420, 500, 350), body, &why)) {
        KIVRUN_SKIP_UNLESS_CI(why.toStdString());
    }
    const HWND cast = gtk.id();
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    ASSERT_NE(display, nullptr);

    ASSERT_NO_FATAL_FAILURE(connectFree());
    ASSERT_TRUE(openShareCard());
    StartMirror *chooser = form().widget_45Page1;
    ASSERT_TRUE(clickWithMouse(form().selectTabBarWidget->tabWidget(0)));
    MirrorItem *entry = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (MirrorItem *e : listedEntries(chooser)) {
            entry = e->sourceWindow() == cast && e->isVisible() ? e : entry;
        }
        return entry != nullptr;
    })) << "the GTK window is not listed";
    ASSERT_TRUE(clickWithMouse(entry->preview()));
    ASSERT_EQ(window->shareWindow(), cast);
    ASSERT_TRUE(clickWithMouse(form().startSharingButton));
    ASSERT_TRUE(waitUntil([this] { return page() == form().page_live_preview; }));

    // The window as a person sees it: its X window less the margin.
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(display.get(), cast, &attributes));
    const QMargins margin = announcedMargin(display.get(), cast);
    const QSize seen =
        QRect(0, 0, attributes.width, attributes.height).marginsRemoved(margin).size();
    SCOPED_TRACE(testing::Message() << "margin " << margin.left() << "," << margin.top() << ","
                                    << margin.right() << "," << margin.bottom());
    const auto decodedIsTheWindow = [&] {
        const QImage frame = session.lastDecodedFrame();
        if (session.decodedFrames() == 0 || frame.isNull()) {
            return false;
        }
        // Its body reaches near its left, right and bottom edges (inside
        // the thin border GTK draws without a manager's shadow): no band.
        return std::abs(frame.width() - seen.width()) <= 1 &&
               std::abs(frame.height() - seen.height()) <= 1 &&
               alike(frame.pixelColor(12, frame.height() / 2), body, 30) &&
               alike(frame.pixelColor(frame.width() - 13, frame.height() / 2), body, 30) &&
               alike(frame.pixelColor(frame.width() / 2, frame.height() - 13), body, 30);
    };
    EXPECT_TRUE(waitUntil(decodedIsTheWindow, 10000))
        << "the receiver decodes " << session.lastDecodedFrame().width() << "x"
        << session.lastDecodedFrame().height() << " for a window of " << seen.width() << "x"
        << seen.height() << ", near its left edge "
        << session.lastDecodedFrame()
               .pixelColor(12, session.lastDecodedFrame().height() / 2)
               .name()
               .toStdString();
    // The cast minimised the main window; brought back as from a task bar,
    // its live preview shows on the screen over the window behind it.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window->windowHandle()->isExposed(); }));
    QLabel *preview = window->livePreviewLabel();
    const auto previewOnScreen = [&] {
        const QPoint middle = preview->mapToGlobal(preview->rect().center());
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, middle.x(), middle.y(), 1, 1)
            .toImage()
            .pixelColor(0, 0);
    };
    EXPECT_TRUE(waitUntil([&] { return alike(previewOnScreen(), body, 12); }))
        << "the live preview shows " << previewOnScreen().name().toStdString();
    snapshot(("desktop_headerbar_preview_" + PrivateWindowManager::name(GetParam())).c_str());

    // Minimised for 5 s: next to no work of the cast's thread and a few
    // lines, not some a frame.
    const bool managed = PrivateWindowManager::reparents(GetParam());
    minimise(display.get(), cast, managed);
    ASSERT_TRUE(waitUntil([&] { return !WindowGeometry::isWindowShown(cast); }));
    QTest::qWait(3000); // past the cast's own wait around a hide
    const int linesBefore = log->lines().size();
    const qint64 workBefore = threadCpuMs(::getpid(), "kv-video");
    QTest::qWait(5000);
    const qint64 work = threadCpuMs(::getpid(), "kv-video") - workBefore;
    const int lines = log->lines().size() - linesBefore;
    std::cout << "[ figure   ] " << PrivateWindowManager::name(GetParam()) << ": " << work
              << " ms of the cast's thread, " << lines << " log lines in 5 s minimised\n";
    // A cast that tries again at once on a grab that gives nothing takes
    // half its thread's time (2.4 s of the 5); at rest, the thread looks at
    // the window at the frame pace (0.1 s). Under openbox and metacity the
    // cast goes on grabbing the minimised window at the frame pace (0.4 s).
    EXPECT_LT(work, 1000) << "ms of the cast's thread in 5 s minimised";
    EXPECT_LT(lines, 50) << "log lines in 5 s minimised";
    restore(display.get(), cast, managed);
    const int framesBefore = session.decodedFrames();
    EXPECT_TRUE(waitUntil([&] { return session.decodedFrames() > framesBefore + 10; }, 10000))
        << "no frames after the window came back";
    EXPECT_TRUE(waitUntil(decodedIsTheWindow, 5000));
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowCastOnADesktopTest,
                         ::testing::ValuesIn(PrivateWindowManager::all()),
                         [](const ::testing::TestParamInfo<PrivateWindowManager::Kind> &info) {
                             return paramName(info.index, PrivateWindowManager::name(info.param));
                         });

} // namespace
