/*
 * Feeds pointercontrl the receiver's binary messages over loopback and checks what comes out:
 * injected mouse, key and touch calls, pauses of the cursor sender, the first-touch signal and
 * forwarded datagrams. Most tests use a fixture with a recording injector, a settable monitor
 * layout and a hand-moved clock; later ones go through a private X server, the session's factory
 * and a flood. Messages are handled on the input's own thread, so a test sends, waits for the read
 * count and only then looks at the records. Touch-back, ports, clock and topology are process-wide
 * and are set before the input is built.
 */
#include "session/pointercontrl.h"
#include "session/sessionseams.h"

#include "connection/socketporttool.h"
#include "core/inputsettings.h"
#include "core/settingsfiles.h"
#include "core/tickclock.h"
#include "core/unaskedbyteslog.h"
#include "platform/displaytopology.h"
#include "session/keysymtable.h"

#include "core/appdatapaths.h"
#include "tests/support/capturedlog.h"
#include "tests/support/fakeinputreceiver.h"
#include "tests/support/fileaccesscounter.h"
#include "tests/support/processmemory.h"
#include "tests/support/queuedcallwait.h"
#include "tests/support/testrunner.h"
#include "tests/support/waituntil.h"
#include "tests/support/xinputobserver.h"
#include "tests/support/xvfbserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace
{

using Msg = FakeInputReceiver;
// An upper limit for connections and X events to arrive. The waits end as soon as their condition
// holds, so a large value costs time only when a test fails.
constexpr int kWaitMs = 5000;

// What the handlers asked the injector to do, in order.
struct Call {
    // The kind tells which other member counts: mouse for Mouse, key for Key, contacts for Touch.
    // The rest stay default-made, and the two keyboard kinds carry no data at all.
    enum Kind { Mouse, Key, Touch, KeyboardOpen, KeyboardClose } kind;
    MouseInput mouse;
    KeyboardInput key;
    std::vector<TouchContact> contacts;
};

// Keeps every injected call in order. Calls arrive on the input's thread while the test reads them
// on its own, so the list is guarded by a mutex and calls() hands out a copy.
class RecordingInjector : public InputInjector
{
public:
    bool isAvailable() const override { return true; }
    // Twice as wide as the primary monitor most tests set. A position scaled by this rectangle
    // instead of the topology would show: 960 of 1920 would land at 1920, not at 960.
    QRect screenRect() override { return QRect(0, 0, 3840, 1080); }
    void sendMouse(const MouseInput &input) override { add({Call::Mouse, input, {}, {}}); }
    void sendKeyboard(const KeyboardInput *inputs, int count) override
    {
        // Records one entry for each input, so a press and release handed over in a single call
        // count as two.
        for (int i = 0; i < count; ++i) {
            add({Call::Key, {}, inputs[i], {}});
        }
    }
    bool injectTouch(const TouchContact *contacts, int count) override
    {
        add({Call::Touch, {}, {}, std::vector<TouchContact>(contacts, contacts + count)});
        return true;
    }
    bool isOnScreenKeyboardWindowOpen() override { return m_windowOpen; }
    bool closeOnScreenKeyboardWindow() override
    {
        add({Call::KeyboardClose, {}, {}, {}});
        return true;
    }
    bool isOnScreenKeyboardRunning() override { return m_running; }
    bool startOnScreenKeyboard() override
    {
        add({Call::KeyboardOpen, {}, {}, {}});
        // Reports that the start failed. The toggle test still expects a second toggle within 2000
        // ms to start nothing, so the wait has to count from the attempt and not from a success.
        return false;
    }

    std::vector<Call> calls()
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_calls.clear();
    }

    // Set by the test and read on the input's thread, hence atomic. They stand for a keyboard
    // whose window is up and for a keyboard process that runs.
    std::atomic<bool> m_windowOpen{false};
    std::atomic<bool> m_running{false};

private:
    void add(Call call)
    {
        QMutexLocker lock(&m_mutex);
        m_calls.push_back(std::move(call));
    }
    QMutex m_mutex;
    std::vector<Call> m_calls;
};

// The primary monitor and, when set, the virtual one of the driver.
class TestTopology : public DisplayTopology
{
public:
    // Takes the place of the process-wide topology until the destructor clears it. The object
    // therefore has to outlive any input that may still query it.
    TestTopology() { DisplayTopology::setInstance(this); }
    ~TestTopology() override { DisplayTopology::setInstance(nullptr); }
    bool query(QList<DisplayMonitor> *monitors) override
    {
        QMutexLocker lock(&m_mutex);
        monitors->clear();
        DisplayMonitor primary;
        primary.deviceName = primary.deviceString = QStringLiteral("screen");
        primary.geometry = m_primary;
        primary.primary = true;
        monitors->append(primary);
        // An empty rectangle means that there is no virtual monitor, so set() with QRect() takes
        // it away again.
        if (!m_virtual.isEmpty()) {
            DisplayMonitor monitor;
            monitor.deviceName = QStringLiteral("virtual");
            monitor.deviceString = QStringLiteral("Ovela Virtual Monitor Assistant V4");
            monitor.geometry = m_virtual;
            monitors->append(monitor);
        }
        return true;
    }
    bool setMonitorResolution(const QString &, int, int) override { return false; }
    bool extendDesktop() override { return true; }
    void set(QRect primary, QRect virtualMonitor)
    {
        // Both rectangles change under one lock, so a query from the input's thread cannot get a
        // new primary together with an old virtual monitor.
        QMutexLocker lock(&m_mutex);
        m_primary = primary;
        m_virtual = virtualMonitor;
    }

private:
    QMutex m_mutex;
    QRect m_primary{0, 0, 1920, 1080};
    QRect m_virtual;
};

// Notes each pause (true) and resume (false) in order, under a lock because the input calls it
// from its own thread.
class CursorRecorder : public RemoteCursorPause
{
public:
    void pauseSendMouse(bool paused) override
    {
        QMutexLocker lock(&m_mutex);
        m_calls.push_back(paused);
    }
    std::vector<bool> calls()
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

private:
    QMutex m_mutex;
    std::vector<bool> m_calls;
};

// Each test (a process of its own under ctest) takes its own loopback address
// for the receiver, so that they can run side by side.
int hostFor(const char *testName)
{
    static const char *const kTests[] = {
        "PointerMessagesBecomeMouseEventsOnThePrimaryScreen",
        "CoordinatesScaleToThePrimaryMonitorAndItsOrigin",
        "ExtendedTypesLandOnTheVirtualMonitorUntilTheScreensChange",
        "KeyMessagesBecomeKeyboardInput",
        "MessagesSplitAcrossReadsWaitForTheirRest",
        "TouchContactsFollowTheTwoFingerStateMachine",
        "APressPausesThePointerSenderUntilARelease",
        "TouchBackOffOrPausedDropsEverything",
        "FirstTouchIsSignalledOnceWhileTheServiceDoesNotRun",
        "WithTheServiceRunningMessagesAreForwardedByteForByte",
        "TheKeyboardToggleOpensClosesAndWaitsBetweenStarts",
    };
    for (int i = 0; i < int(std::size(kTests)); ++i) {
        if (qstrcmp(kTests[i], testName) == 0) {
            // The place in the list is the offset: KeyMessagesBecomeKeyboardInput is entry 3 and
            // gets 127.0.0.183.
            return 180 + i;
        }
    }
    // Shared by the fixture's tests that are not listed, so two such tests could not listen side
    // by side.
    return 198;
}

// SetUp prepares the shared state and the listening receiver but no input. A test first arranges
// what is read when the input is made, then calls start(), and from there on uses send() to stay
// in step with the input's thread.
class PointerControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gTouchAble.store(true);
        // Time stands still until a test adds to m_tick. The source captures the fixture, so
        // TearDown has to take it out before the fixture goes.
        TickClock::setSource([this] { return m_tick.load(); });
        socketPortTool::instance()->resetPorts();
        m_address = QHostAddress(
            QStringLiteral("127.0.0.%1")
                .arg(hostFor(::testing::UnitTest::GetInstance()->current_test_info()->name())));
        // The receiver has to listen before start(), as the input is the side that connects.
        ASSERT_TRUE(m_receiver.listen(m_address, quint16(socketPortTool::instance()->inputPort())));
    }

    void TearDown() override
    {
        // The input goes first: its thread may still ask for the time or inject until it has
        // ended.
        m_input.reset();
        TickClock::reset();
        gTouchAble.store(true);
    }

    // Can run again in the same test once m_input is reset and the old client closed. Options are
    // fixed at this point, so whether the service counts as running cannot change later.
    void start(bool serviceRunning = false)
    {
        pointercontrl::Options options;
        options.injector = m_injector;
        options.remoteServiceRunning = serviceRunning ? 1 : 0;
        for (int i = 0; i < 2; ++i) {
            m_forward[i] = std::make_unique<QUdpSocket>();
            // Port 0 lets the system choose a free port, and the chosen one is passed on. Tests
            // running at the same time cannot collide here.
            ASSERT_TRUE(m_forward[i]->bind(QHostAddress(QHostAddress::LocalHost), 0));
            options.forwardPorts[i] = m_forward[i]->localPort();
        }
        m_input = std::make_unique<pointercontrl>(m_address.toString(), options);
        m_input->setCursorSender(&m_cursor);
        m_firstTouch =
            std::make_unique<QSignalSpy>(m_input.get(), &pointercontrl::signalFirstTouch);
        ASSERT_TRUE(m_receiver.waitForClient(kWaitMs));
    }

    // Sends bytes and waits until `messages` more complete messages were read.
    void send(const QByteArray &bytes, int messages)
    {
        // The target is taken before the bytes go out. Read afterwards, the count could already
        // include them, and the wait would be for messages that never come. With 0 messages the
        // wait ends at once, whether or not the bytes were read. A failed assertion leaves only
        // this helper, not the calling test.
        const int target = m_input->readCount() + messages;
        ASSERT_TRUE(m_receiver.send(bytes));
        ASSERT_TRUE(waitUntil([&] { return m_input->readCount() >= target; }));
    }

    // Empties the socket, so each call returns only what came in since the last one. A caller that
    // polls has to collect the results itself.
    std::vector<QByteArray> forwarded(int port)
    {
        std::vector<QByteArray> datagrams;
        while (m_forward[port]->hasPendingDatagrams()) {
            QByteArray datagram(int(m_forward[port]->pendingDatagramSize()), 0);
            m_forward[port]->readDatagram(datagram.data(), datagram.size());
            datagrams.push_back(datagram);
        }
        return datagrams;
    }

    // Declared first and so destroyed last, after the input that queries it.
    TestTopology m_topology;
    std::atomic<uint32_t> m_tick{1000000};
    QHostAddress m_address;
    FakeInputReceiver m_receiver;
    std::shared_ptr<RecordingInjector> m_injector = std::make_shared<RecordingInjector>();
    CursorRecorder m_cursor;
    std::unique_ptr<QUdpSocket> m_forward[2];
    std::unique_ptr<pointercontrl> m_input;
    std::unique_ptr<QSignalSpy> m_firstTouch;
};

TEST_F(PointerControlTest, PointerMessagesBecomeMouseEventsOnThePrimaryScreen)
{
    using namespace MouseFlag;
    m_topology.set(QRect(0, 0, 1920, 1080), QRect());
    start();
    // Wheel amounts differ by message. Mouse action 16 passes 65535 on unchanged and action 3
    // turns 120 into -120, while pointer type 5 multiplies by 25: action 8 with 5 gives 125,
    // action 16 with 2 gives -50. Cases without Move still carry a position, but the flags do not
    // ask for the pointer to go there.
    struct Case {
        QByteArray message;
        uint32_t flags;
        QPoint position;
        int32_t wheel;
    } cases[] = {
        {Msg::mouseMessage(0, 960, 540), Absolute | Move | LeftDown, {960, 540}, 0},
        {Msg::mouseMessage(1, 0, 0), Absolute | Move | LeftUp, {0, 0}, 0},
        {Msg::mouseMessage(2, 1919, 1079), Absolute | Move, {1919, 1079}, 0},
        {Msg::mouseMessage(4, 10, 20), Absolute | Move | RightDown, {10, 20}, 0},
        {Msg::mouseMessage(8, 10, 20), Absolute | Move | RightUp, {10, 20}, 0},
        {Msg::mouseMessage(16, 5, 6, 65535), Absolute | Move | Wheel, {5, 6}, 65535},
        {Msg::mouseMessage(3, 5, 6, 120), Absolute | Move | Wheel, {5, 6}, -120},
        {Msg::pointerMessage(5, 0, 100, 200), Absolute | Move | LeftUp, {100, 200}, 0},
        {Msg::pointerMessage(5, 1, 100, 200), Absolute | LeftDown, {100, 200}, 0},
        {Msg::pointerMessage(5, 2, 1, 2), Absolute | MiddleDown | MiddleUp, {1, 2}, 0},
        {Msg::pointerMessage(5, 3, 1, 2), Absolute | Move, {1, 2}, 0},
        {Msg::pointerMessage(5, 4, 1, 2), Absolute | RightDown | RightUp, {1, 2}, 0},
        {Msg::pointerMessage(5, 5, 1, 2), Absolute | LeftDown | LeftUp, {1, 2}, 0},
        {Msg::pointerMessage(5, 8, 1, 2, 5), Absolute | Wheel, {1, 2}, 125},
        {Msg::pointerMessage(5, 16, 1, 2, 2), Absolute | Wheel, {1, 2}, -50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toHex().constData());
        m_injector->clear();
        send(c.message, 1);
        const auto calls = m_injector->calls();
        // Exactly one call for each message. A click comes as a single call with both the down and
        // the up flag, not as two.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].kind, Call::Mouse);
        EXPECT_EQ(calls[0].mouse.flags, c.flags);
        EXPECT_EQ(QPoint(int(calls[0].mouse.x), int(calls[0].mouse.y)), c.position);
        EXPECT_EQ(calls[0].mouse.wheelDelta, c.wheel);
    }
    // Unknown actions and unknown types do nothing.
    m_injector->clear();
    // All three still count as read, which is why send() can wait for 3, although nothing is
    // injected.
    send(Msg::mouseMessage(7, 1, 1) + Msg::pointerMessage(5, 9, 1, 1) +
             Msg::pointerMessage(99, 0, 1, 1),
         3);
    EXPECT_TRUE(m_injector->calls().empty());
}

TEST_F(PointerControlTest, CoordinatesScaleToThePrimaryMonitorAndItsOrigin)
{
    // Message coordinates span 1920 by 1080. On 2560 by 1440, x 1919 becomes 2558.67 and rounds to
    // 2559. The monitor's origin is added after scaling: 1920 becomes 1280, plus 100 gives 1380.
    // The last case also shows that 1920 itself, one past the last column, is not clamped.
    struct Case {
        QRect primary;
        uint16_t x, y;
        QPoint expected;
    } cases[] = {
        {{0, 0, 1920, 1080}, 960, 540, {960, 540}},
        {{0, 0, 1280, 800}, 960, 540, {640, 400}},
        {{0, 0, 1280, 800}, 1, 1, {1, 1}}, // 0.67 rounds up
        {{0, 0, 2560, 1440}, 1919, 1079, {2559, 1439}},
        {{100, 50, 1280, 720}, 1920, 1080, {1380, 770}},
    };
    start();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        // Changes the monitor while the input runs, with no screen-change call. The primary
        // monitor's place must be current for each message, unlike the cached place of the virtual
        // one.
        m_topology.set(c.primary, QRect());
        m_injector->clear();
        send(Msg::mouseMessage(2, c.x, c.y), 1);
        const auto calls = m_injector->calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(QPoint(int(calls[0].mouse.x), int(calls[0].mouse.y)), c.expected);
    }
}

TEST_F(PointerControlTest, ExtendedTypesLandOnTheVirtualMonitorUntilTheScreensChange)
{
    m_topology.set(QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 720));
    start();
    // Type 105 is the extended counterpart of type 5. On the 1280 by 720 monitor at x 1920, 960
    // scales to 640 and 540 to 360, which gives (2560, 360).
    send(Msg::pointerMessage(105, 3, 960, 540), 1);
    send(Msg::pointerMessage(5, 3, 960, 540), 1); // the primary one, extend off
    auto calls = m_injector->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(QPoint(int(calls[0].mouse.x), int(calls[0].mouse.y)), QPoint(1920 + 640, 360));
    EXPECT_EQ(QPoint(int(calls[1].mouse.x), int(calls[1].mouse.y)), QPoint(960, 540));

    // The place is cached: a moved monitor is seen after a screen change.
    m_topology.set(QRect(0, 0, 1920, 1080), QRect(0, 1080, 1920, 1080));
    m_injector->clear();
    send(Msg::pointerMessage(105, 3, 960, 540), 1);
    // The slot is found by name at run time, so its name and the int argument must match exactly.
    // The call is queued to the input's thread before the next bytes go out, so the message behind
    // it meets the new place.
    QMetaObject::invokeMethod(m_input.get(), "updateScreenWidget", Qt::QueuedConnection,
                              Q_ARG(int, 1));
    send(Msg::pointerMessage(105, 3, 960, 540), 1);
    calls = m_injector->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(QPoint(int(calls[0].mouse.x), int(calls[0].mouse.y)), QPoint(1920 + 640, 360));
    EXPECT_EQ(QPoint(int(calls[1].mouse.x), int(calls[1].mouse.y)), QPoint(960, 1080 + 540));

    // A session that casts the extended screen sends every pointer type
    // there: the setting is read when the session's remote input is made,
    // not for each message.
    SettingsFiles::writeSetting(QStringLiteral("extend_screen_enable"), 1);
    m_injector->clear();
    // The setting is already 1 but the running input was made without it, so this one still lands
    // at the primary origin (0, 0).
    send(Msg::mouseMessage(2, 0, 0), 1);
    m_input.reset();
    // Without closing the old client, waitForClient() in start() could be satisfied by the
    // connection that just ended.
    m_receiver.closeClient();
    start();
    send(Msg::mouseMessage(2, 0, 0), 1);
    // Back to 0 for whatever runs next, and a check in itself: the message after it still goes to
    // (0, 1080), because this input was made while the setting was 1.
    SettingsFiles::writeSetting(QStringLiteral("extend_screen_enable"), 0);
    send(Msg::mouseMessage(2, 0, 0), 1);
    calls = m_injector->calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(QPoint(int(calls[0].mouse.x), int(calls[0].mouse.y)), QPoint(0, 0));
    EXPECT_EQ(QPoint(int(calls[1].mouse.x), int(calls[1].mouse.y)), QPoint(0, 1080));
    EXPECT_EQ(QPoint(int(calls[2].mouse.x), int(calls[2].mouse.y)), QPoint(0, 1080));
}

TEST_F(PointerControlTest, KeyMessagesBecomeKeyboardInput)
{
    using namespace KeyFlag;
    start();
    struct Expected {
        uint16_t virtualKey, scan;
        uint32_t flags;
    };
    // Type 4 carries a keysym: Latin codes become characters, others go through the table or give
    // nothing. Type 7 from 0x1000 up is a virtual key less one, so 0x10A2 leaves 0xA2 and gives
    // 0xA3; below that it is a scan code, and 0 does nothing. Type 3 types a character as press
    // and release whatever its down flag, and keeps the low 16 bits: 0x1D83D goes out as 0xD83D.
    struct Case {
        QByteArray message;
        std::vector<Expected> expected;
    } cases[] = {
        {Msg::codeMessage(4, true, 0x41), {{0, 0x41, Unicode}}},
        {Msg::codeMessage(4, false, 0xE9), {{0, 0xE9, Unicode | KeyUp}}},
        {Msg::codeMessage(4, true, 0xFF51), {{0x25, 0, ExtendedKey}}},
        {Msg::codeMessage(4, false, 0xFF96), {{0x25, 0, KeyUp}}},
        {Msg::codeMessage(4, true, 0xFFE4), {{0x11, 0, ExtendedKey}}},
        {Msg::codeMessage(4, true, 0xFF08), {}}, // discarded
        {Msg::codeMessage(4, true, 0x7F), {}},   // not in the table
        {Msg::codeMessage(4, true, 0x1234), {}},
        {Msg::codeMessage(7, true, 0x1010), {{0x11, 0, 0}}},
        {Msg::codeMessage(7, false, 0x10A2), {{0xA3, 0, ExtendedKey | KeyUp}}},
        {Msg::codeMessage(7, true, 0x1000 + 0x24 - 1), {{0x24, 0, ExtendedKey}}},
        {Msg::codeMessage(7, true, 0x1E), {{0, 0x1E, ScanCode}}},
        {Msg::codeMessage(7, false, 0xFFF), {{0, 0xFFF, ScanCode | KeyUp}}},
        {Msg::codeMessage(7, true, 0), {}},
        {Msg::codeMessage(3, true, 0x20AC), {{0, 0x20AC, Unicode}, {0, 0x20AC, Unicode | KeyUp}}},
        {Msg::codeMessage(3, true, 0x1D83D), {{0, 0xD83D, Unicode}, {0, 0xD83D, Unicode | KeyUp}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toHex().constData());
        m_injector->clear();
        send(c.message, 1);
        const auto calls = m_injector->calls();
        // Stops the test on a wrong count, since the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(calls.size(), c.expected.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].kind, Call::Key);
            EXPECT_EQ(calls[i].key.virtualKey, c.expected[i].virtualKey);
            EXPECT_EQ(calls[i].key.scanCode, c.expected[i].scan);
            EXPECT_EQ(calls[i].key.flags, c.expected[i].flags);
        }
    }
}

TEST_F(PointerControlTest, MessagesSplitAcrossReadsWaitForTheirRest)
{
    start();
    // Each message is 8 bytes, 24 in all. The cuts fall after byte 20 and byte 21, both inside the
    // third message.
    const QByteArray stream =
        Msg::mouseMessage(2, 1, 1) + Msg::mouseMessage(2, 2, 2) + Msg::mouseMessage(2, 3, 3);
    send(stream.left(20), 2); // two messages and four bytes of the third
    EXPECT_EQ(m_injector->calls().size(), 2u);
    // Waiting for 0 messages returns at once, so this byte may be read alone or together with the
    // rest. The third message has to come out whole either way.
    send(stream.mid(20, 1), 0);
    send(stream.mid(21), 1);
    const auto calls = m_injector->calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].mouse.x, 3);
}

TEST_F(PointerControlTest, TouchContactsFollowTheTwoFingerStateMachine)
{
    m_topology.set(QRect(0, 0, 1920, 1080), QRect());
    start();
    // Five messages lead to six injected calls, the first of them a lone Up ahead of the first
    // Down.
    send(Msg::pointerMessage(2, 0, 100, 100) + Msg::pointerMessage(2, 2, 500, 500) +
             Msg::pointerMessage(2, 5, 600, 600) + Msg::pointerMessage(2, 3, 600, 600) +
             Msg::pointerMessage(2, 1, 600, 600),
         5);
    const auto calls = m_injector->calls();
    const uint32_t down = TouchFlag::Down | TouchFlag::InRange | TouchFlag::InContact;
    const uint32_t update = TouchFlag::Update | TouchFlag::InRange | TouchFlag::InContact;
    // One flag value for each contact in a call. The place in the list is also the contact's id,
    // so the first finger is 0 and the second 1, and the pair is lifted in one call.
    struct Expected {
        std::vector<uint32_t> flags;
    } expected[] = {
        {{TouchFlag::Up}}, {{down}},           {{update}},
        {{update, down}},  {{update, update}}, {{TouchFlag::Up, TouchFlag::Up}},
    };
    ASSERT_EQ(calls.size(), std::size(expected));
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(calls[i].kind, Call::Touch);
        ASSERT_EQ(calls[i].contacts.size(), expected[i].flags.size());
        for (size_t j = 0; j < calls[i].contacts.size(); ++j) {
            EXPECT_EQ(calls[i].contacts[j].pointerFlags, expected[i].flags[j]);
            EXPECT_EQ(calls[i].contacts[j].pointerId, j);
        }
    }
    const TouchContact &first = calls[1].contacts[0];
    EXPECT_EQ(QPoint(first.x, first.y), QPoint(100, 100));
    // The area reaches 2 pixels to each side of the point. QRect made from two corners includes
    // both, so it is 5 pixels wide and high.
    EXPECT_EQ(first.contactArea, QRect(QPoint(98, 98), QPoint(102, 102)));
    EXPECT_EQ(first.touchMask, 7u);
    EXPECT_EQ(first.orientation, 90u);
    EXPECT_EQ(first.pressure, 320u);
    EXPECT_EQ(QPoint(calls[4].contacts[1].x, calls[4].contacts[1].y), QPoint(600, 600));

    // After the pair, the next first-finger-up is the first finger's own.
    m_injector->clear();
    send(Msg::pointerMessage(2, 1, 0, 0), 1);
    ASSERT_EQ(m_injector->calls().size(), 1u);
}

TEST_F(PointerControlTest, APressPausesThePointerSenderUntilARelease)
{
    start();
    send(Msg::pointerMessage(5, 1, 10, 10), 1); // left down
    send(Msg::mouseMessage(2, 20, 20), 1);      // move: nothing
    EXPECT_EQ(m_cursor.calls(), std::vector<bool>({true}));
    send(Msg::mouseMessage(1, 20, 20), 1);      // left up
    // Press and release come in one message, yet the sender must see pause and then resume. The
    // other order would leave it paused after every click.
    send(Msg::pointerMessage(5, 5, 10, 10), 1); // a click: both, in order
    EXPECT_EQ(m_cursor.calls(), std::vector<bool>({true, false, true, false}));
    // With the sender detached the next press is still handled but reports to nobody, so the count
    // stays at 4.
    m_input->setCursorSender(nullptr);
    send(Msg::mouseMessage(0, 20, 20), 1);
    EXPECT_EQ(m_cursor.calls().size(), 4u);
}

TEST_F(PointerControlTest, TouchBackOffOrPausedDropsEverything)
{
    start();
    gTouchAble.store(false);
    // Dropped messages are still read off the socket and raise readCount(), which lets send() wait
    // for them. messageCount() stays at 0, so it leaves them out.
    send(Msg::pointerMessage(5, 5, 1, 1) + Msg::codeMessage(7, true, 0x1E) +
             Msg::codeMessage(4, true, 0xFFC4),
         3);
    // Turned on again only after send() has seen all three messages read. Done earlier, some of
    // them could be handled as live input.
    gTouchAble.store(true);
    m_input->setPaused(true);
    send(Msg::pointerMessage(105, 5, 1, 1) + Msg::mouseMessage(0, 1, 1), 2);
    m_input->setPaused(false);
    EXPECT_TRUE(m_injector->calls().empty());
    EXPECT_EQ(m_input->messageCount(), 0);
    // Lets a signal that is still queued arrive, so that a count of 0 means that none was sent.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_firstTouch->count(), 0);
    EXPECT_TRUE(forwarded(0).empty());
    EXPECT_TRUE(forwarded(1).empty());
}

TEST_F(PointerControlTest, FirstTouchIsSignalledOnceWhileTheServiceDoesNotRun)
{
    start();
    send(Msg::codeMessage(7, true, 0x1E), 1); // key messages are not a touch
    QCoreApplication::processEvents();
    EXPECT_EQ(m_firstTouch->count(), 0);
    // Two moves in one write, then a pointer message of another type, and still a single signal:
    // it comes once for the input, not once for each message or type.
    send(Msg::mouseMessage(2, 1, 1) + Msg::mouseMessage(2, 2, 2), 2);
    ASSERT_TRUE(waitUntil([&] { return m_firstTouch->count() >= 1; }));
    send(Msg::pointerMessage(5, 3, 1, 1), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_firstTouch->count(), 1);
}

TEST_F(PointerControlTest, WithTheServiceRunningMessagesAreForwardedByteForByte)
{
    m_topology.set(QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080));
    start(true);
    const QByteArray tap = Msg::pointerMessage(5, 5, 100, 200);
    const QByteArray unknown = Msg::pointerMessage(99, 1, 2, 3, 4);
    // Type 99 is unknown here and yet has to reach the service unchanged, so forwarding cannot
    // depend on knowing the type.
    send(tap + unknown, 2);
    ASSERT_TRUE(waitUntil([&] {
        return m_forward[0]->hasPendingDatagrams() && m_forward[1]->hasPendingDatagrams();
    }));
    EXPECT_TRUE(m_injector->calls().empty());

    // Local still: the extended types, virtual keys and the keyboard toggle.
    send(Msg::pointerMessage(105, 3, 0, 0) + Msg::codeMessage(7, true, 0x1E) +
             Msg::codeMessage(4, true, 0xFFC4),
         3);
    const auto calls = m_injector->calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, Call::Mouse);
    EXPECT_EQ(calls[0].mouse.x, 1920);
    EXPECT_EQ(calls[1].kind, Call::Key);
    EXPECT_EQ(calls[2].kind, Call::KeyboardOpen);

    QCoreApplication::processEvents();
    EXPECT_EQ(m_firstTouch->count(), 0);
    for (int port = 0; port < 2; ++port) {
        SCOPED_TRACE(port);
        // Collects across polls, because forwarded() empties the socket and the two datagrams may
        // turn up in different rounds. The exact comparison below also shows that the three
        // messages handled locally were not forwarded.
        std::vector<QByteArray> datagrams;
        ASSERT_TRUE(waitUntil([&] {
            for (const QByteArray &d : forwarded(port)) {
                datagrams.push_back(d);
            }
            return datagrams.size() >= 2;
        }));
        EXPECT_EQ(datagrams, std::vector<QByteArray>({tap, unknown}));
    }
}

TEST_F(PointerControlTest, TheKeyboardToggleOpensClosesAndWaitsBetweenStarts)
{
    start();
    const QByteArray toggle = Msg::codeMessage(4, true, 0xFFC4);
    send(toggle, 1);
    send(toggle, 1); // within 2000 ms of the last start
    // One millisecond past the 2000 ms wait, moved by hand so that the test need not sleep.
    m_tick += 2001;
    m_injector->m_running = true;
    send(toggle, 1); // it runs already (its window not yet up)
    m_injector->m_running = false;
    // The clock has not moved since the toggle that found the keyboard running, yet this one
    // starts it. A toggle that starts nothing therefore must not renew the wait.
    send(toggle + Msg::codeMessage(7, true, 0x1E), 2); // the one behind is still handled
    m_injector->m_windowOpen = true;
    // Still at the tick of the last start, so the wait holds back starts only; an open window is
    // closed at once.
    send(toggle, 1);
    const auto calls = m_injector->calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].kind, Call::KeyboardOpen);
    EXPECT_EQ(calls[1].kind, Call::KeyboardOpen);
    EXPECT_EQ(calls[2].kind, Call::Key);
    EXPECT_EQ(calls[3].kind, Call::KeyboardClose);
}

TEST(KeysymTable, HoldsEightyEightUniqueKeysWithTheirFlags)
{
    ASSERT_EQ(KeysymTable::count(), 88);
    // Compares every pair once, 88 * 87 / 2 = 3828 of them. With a keysym listed twice, find()
    // could return only one of two entries.
    for (int i = 0; i < KeysymTable::count(); ++i) {
        for (int j = i + 1; j < KeysymTable::count(); ++j) {
            ASSERT_NE(KeysymTable::entries()[i].keysym, KeysymTable::entries()[j].keysym);
        }
    }
    struct Case {
        uint32_t keysym;
        uint8_t virtualKey;
        bool extended;
    } cases[] = {{0xFF51, 0x25, true},  {0xFF57, 0x23, true},  {0xFF9F, 0x2E, false},
                 {0xFFD5, 0x87, false}, {0xFFEA, 0xA5, true},  {0xFF8D, 0x0D, true},
                 {0xFFAF, 0x6F, true},  {0xFF9A, 0x21, false}, {0xFFB9, 0x69, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keysym);
        const KeysymEntry *entry = KeysymTable::find(c.keysym);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->virtualKey, c.virtualKey);
        EXPECT_EQ(entry->extended != 0, c.extended);
    }
    // Letters are kept out of the table; the key test above expects 0x41 to go out as a character
    // instead.
    EXPECT_EQ(KeysymTable::find(0x41), nullptr);
}

TEST(TouchBackSetting, FollowsTheSettingWithDefaultOn)
{
    // Nothing has been written yet, so this reads the default. It has to come before the first
    // writeSetting().
    EXPECT_TRUE(InputSettings::isTouchBackEnabled());
    SettingsFiles::writeSetting(QStringLiteral("touch_back_enable"), 0);
    // gTouchAble is a loaded copy of the setting, so the test loads after each write before it
    // looks at the flag. It ends with the setting and the flag both on.
    InputSettings::loadTouchAble();
    EXPECT_FALSE(gTouchAble.load());
    SettingsFiles::writeSetting(QStringLiteral("touch_back_enable"), 1);
    InputSettings::loadTouchAble();
    EXPECT_TRUE(gTouchAble.load());
}

// End to end: the receiver's messages over loopback move and click the
// pointer and press keys on a private X server.
TEST(PointerControlOnX, ReceiverInputArrivesAsXEvents)
{
    using Kind = XInputObserver::Kind;
    XvfbServer xvfb;
    if (!xvfb.start(1280, 800)) {
        KIVRUN_NO_PRIVATE_X();
    }
    XInputObserver observer;
    ASSERT_TRUE(observer.open(xvfb.display()));
    TestTopology topology;
    // Has to agree with the size of the X screen, or the positions checked below would be scaled
    // to the wrong one.
    topology.set(QRect(0, 0, 1280, 800), QRect());
    socketPortTool::instance()->resetPorts();
    FakeInputReceiver receiver;
    const QHostAddress address(QStringLiteral("127.0.0.199"));
    ASSERT_TRUE(receiver.listen(address, quint16(socketPortTool::instance()->inputPort())));
    pointercontrl::Options options;
    options.injector = std::shared_ptr<InputInjector>(createXTestInputInjector(xvfb.display()));
    options.remoteServiceRunning = 0;
    pointercontrl input(address.toString(), options);
    ASSERT_TRUE(receiver.waitForClient(kWaitMs));

    // The last message (Scroll Lock by scan code) marks the end.
    const unsigned marker = observer.keycodeOf(XK_Scroll_Lock);
    // Sends the messages with the marker key behind them and gathers events up to the marker's
    // release. Events arrive in order, so all that the messages caused is in by then and no sleep
    // is needed. The marker's own two events are taken out of the result.
    auto run = [&](const QByteArray &messages) {
        EXPECT_TRUE(receiver.send(messages + Msg::codeMessage(7, true, 0x46) +
                                  Msg::codeMessage(7, false, 0x46)));
        auto events = observer.collectUntil(
            [marker](const XInputObserver::Event &e) {
                return e.kind == Kind::KeyUp && e.detail == marker;
            },
            kWaitMs);
        EXPECT_GE(events.size(), 2u);
        std::vector<XInputObserver::Event> before;
        for (const auto &e : events) {
            // The detail is a keycode for key events but a button number for button events, so the
            // kind is checked too. A button with the marker's number stays in.
            if (e.detail != marker || (e.kind != Kind::KeyDown && e.kind != Kind::KeyUp)) {
                before.push_back(e);
            }
        }
        return before;
    };

    auto events = run(Msg::mouseMessage(2, 960, 540));
    // A move adds nothing to the collected events, so the pointer's position is asked for
    // directly: 960 of 1920 on 1280 columns is 640, and 540 of 1080 on 800 rows is 400.
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(observer.pointer(), QPoint(640, 400));

    events = run(Msg::pointerMessage(5, 5, 0, 0)); // a left click where the pointer is
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, Kind::ButtonDown);
    EXPECT_EQ(events[0].detail, 1u);
    EXPECT_EQ(events[0].root, QPoint(640, 400));
    EXPECT_EQ(events[1].kind, Kind::ButtonUp);

    // A right click that does move first: 480 scales to 320 and 270 to 200. X numbers the right
    // button 3.
    events = run(Msg::mouseMessage(4, 480, 270) + Msg::mouseMessage(8, 480, 270));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].detail, 3u);
    EXPECT_EQ(events[0].root, QPoint(320, 200));

    events = run(Msg::pointerMessage(5, 8, 0, 0, 5) + Msg::pointerMessage(5, 16, 0, 0, 10));
    // X reports each notch as a press and a release of button 4 (up) or 5 (down), so three notches
    // make six events and the presses sit at 0, 2 and 4.
    ASSERT_EQ(events.size(), 6u); // 125 up: one notch; 250 down (after the turn): two
    EXPECT_EQ(events[0].detail, 4u);
    EXPECT_EQ(events[2].detail, 5u);
    EXPECT_EQ(events[4].detail, 5u);

    events = run(Msg::codeMessage(4, true, 'A') + Msg::codeMessage(4, false, 'A') +
                 Msg::codeMessage(4, true, 0xFF51) + Msg::codeMessage(4, false, 0xFF51) +
                 Msg::codeMessage(7, true, 0x1E) + Msg::codeMessage(7, false, 0x1E) +
                 Msg::codeMessage(3, true, 0x20AC));
    // The capital goes through the layout's key with Shift around it.
    events.erase(std::remove_if(events.begin(), events.end(),
                                [](const XInputObserver::Event &e) {
                                    return e.keysym == uint32_t(XK_Shift_L);
                                }),
                 events.end());
    // Four keys, each with press and release: the capital at 0, Left at 2, the scan code's small
    // letter at 4 and the euro sign at 6.
    ASSERT_EQ(events.size(), 8u);
    EXPECT_EQ(events[0].typed, uint32_t(XK_A));
    EXPECT_EQ(events[2].keysym, uint32_t(XK_Left));
    EXPECT_EQ(events[4].keysym, uint32_t(XK_a));
    // X writes a Unicode character as a keysym by adding 0x1000000 to its code, here 0x20AC.
    EXPECT_EQ(events[6].keysym, 0x10020ACu);
    EXPECT_EQ(events[7].kind, Kind::KeyUp);

    // A single-finger drag reaches X as a button held from one point to the other. 192 and 108
    // scale to (128, 80) for the press, 384 and 216 to (256, 160) for the release.
    events = run(Msg::pointerMessage(2, 0, 192, 108) + Msg::pointerMessage(2, 4, 384, 216) +
                 Msg::pointerMessage(2, 1, 384, 216));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, Kind::ButtonDown);
    EXPECT_EQ(events[0].root, QPoint(128, 80));
    EXPECT_EQ(events[1].kind, Kind::ButtonUp);
    EXPECT_EQ(events[1].root, QPoint(256, 160));
}

} // namespace

namespace
{

// Like CursorRecorder, but for the session's full sender interface. Only pauses are noted;
// starting and stopping do nothing.
class SenderRecorder : public IMirrorCursorSender
{
public:
    void startSendMouse() override {}
    void stopSendMouse() override {}
    void pauseSendMouse(bool paused) override
    {
        QMutexLocker lock(&m_mutex);
        m_calls.push_back(paused);
    }
    std::vector<bool> calls()
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

private:
    QMutex m_mutex;
    std::vector<bool> m_calls;
};

// The casting session's default remote input, with no registration.
TEST(RemoteInputSeam, TheSessionsFactoryMakesRemoteInputThatReportsAndPauses)
{
    TestTopology topology;
    socketPortTool::instance()->resetPorts();
    FakeInputReceiver receiver;
    const QHostAddress address(QStringLiteral("127.0.0.191"));
    ASSERT_TRUE(receiver.listen(address, quint16(socketPortTool::instance()->inputPort())));
    // Atomic because the callback need not run on the thread of the test that reads it.
    std::atomic<int> firstTouches{0};
    std::unique_ptr<IMirrorRemoteInput> input =
        MirrorSessionSeams::createRemoteInput(address.toString(), [&] { ++firstTouches; });
    ASSERT_NE(input, nullptr);
    SenderRecorder sender;
    // Attached before any message is sent, so the first press cannot slip by unrecorded.
    input->setCursorSender(&sender);
    ASSERT_TRUE(receiver.waitForClient(kWaitMs));
    ASSERT_TRUE(receiver.send(Msg::pointerMessage(5, 1, 1, 1) + Msg::mouseMessage(1, 1, 1)));
    ASSERT_TRUE(waitUntil([&] { return sender.calls().size() >= 2; }));
    EXPECT_EQ(sender.calls(), std::vector<bool>({true, false}));
    EXPECT_EQ(firstTouches.load(), 1);
    // The sender is declared after the input and would be destroyed before it. Detaching it and
    // ending the input first keeps the input from calling a sender that is gone.
    input->setCursorSender(nullptr);
    input.reset();
}

// A receiver that writes to the remote-input port as fast as it is taken,
// in each kind of bytes: junk, messages of no type, every message the
// channel knows, with touch-back off, paused, and forwarded to the service.
// Input goes on (the messages are handled), but the input thread keeps
// passing through its event loop, the session's end does not wait for the
// flood, the log gets a few lines a second, the settings file is not read
// and memory stays where it was.

// Counts what would reach the desktop, and keeps nothing.
class CountingInjector : public InputInjector
{
public:
    bool isAvailable() const override { return true; }
    QRect screenRect() override { return QRect(0, 0, 1920, 1080); }
    // Counts instead of storing, so that the memory measured during a flood is not the injector's
    // own growing list.
    void sendMouse(const MouseInput &) override { ++calls; }
    void sendKeyboard(const KeyboardInput *, int) override { ++calls; }
    bool injectTouch(const TouchContact *, int) override
    {
        ++calls;
        return true;
    }
    bool isOnScreenKeyboardWindowOpen() override { return m_open; }
    bool closeOnScreenKeyboardWindow() override
    {
        m_open = false;
        ++calls;
        return true;
    }
    bool isOnScreenKeyboardRunning() override { return false; }
    bool startOnScreenKeyboard() override
    {
        // Start and close flip the window state, so a flood of toggles meets an open window as
        // well as a closed one.
        m_open = true;
        ++calls;
        return true;
    }
    std::atomic<qint64> calls{0};

private:
    std::atomic<bool> m_open{false};
};

struct InputFloodCase {
    const char *name;
    QByteArray pattern;
    // The defaults are the plain situation, touch-back on, not paused and no service, so a case
    // names only what differs.
    bool touchBack = true;
    bool paused = false;
    bool service = false;
};

void PrintTo(const InputFloodCase &c, std::ostream *os)
{
    *os << c.name;
}

QByteArray junk()
{
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator random(52020);
    QByteArray bytes;
    // 4093 is 511 messages of 8 bytes and 5 bytes more. Each repeat of the pattern therefore
    // starts at another offset within a message, and the reader sees ever new splits.
    for (int i = 0; i < 4093; ++i) { // not a whole number of messages
        bytes.append(char(random.bounded(256)));
    }
    return bytes;
}

constexpr int kFloodMs = 1500;
// What the input thread works, on its own processor time, before a call
// queued to it runs: one pass at most (64 messages or 5 ms) and its event
// loop's round; generous. A loaded machine stretches the wall-clock wait,
// not this; a thread that reads on while bytes come works the flood.
constexpr double kLongestPassWorkMs = 100;
// Limits for ending the input in the middle of a flood and, below, for the growth of resident
// memory: 32 * 1024 KiB is 32 MiB.
constexpr qint64 kEndMs = 1000;
constexpr qint64 kMemoryMarginKiB = 32 * 1024;

class RemoteInputFlood : public ::testing::TestWithParam<InputFloodCase>
{
protected:
    void SetUp() override
    {
        // Set before the test makes its input, so no message is handled under the wrong touch-back
        // state.
        gTouchAble.store(GetParam().touchBack);
        socketPortTool::instance()->resetPorts();
        ASSERT_TRUE(m_receiver.listen(m_address, quint16(socketPortTool::instance()->inputPort())));
        // Captures at the most detailed level, so that lines normally hidden count against the
        // limit too.
        m_log = CapturedLog::install(LogLevel::Trace);
    }
    void TearDown() override
    {
        // Runs even when an assertion left the test early with the flood still going. After a
        // normal run this is the second stop.
        m_receiver.stopFlood();
        m_log->stop();
        LogHub::instance()->setLoggingLevel(LogLevel::Info);
        gTouchAble.store(true);
    }

    TestTopology m_topology;
    const QHostAddress m_address{QStringLiteral("127.0.0.197")};
    FakeInputReceiver m_receiver;
    std::shared_ptr<CapturedLog> m_log;
};

TEST_P(RemoteInputFlood, KeepsTheThreadsPassesTheEndTheLogTheSettingsAndMemory)
{
    const InputFloodCase &c = GetParam();
    auto injector = std::make_shared<CountingInjector>();
    QUdpSocket forward[2];
    pointercontrl::Options options;
    options.injector = injector;
    options.remoteServiceRunning = c.service ? 1 : 0;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(forward[i].bind(QHostAddress(QHostAddress::LocalHost), 0));
        options.forwardPorts[i] = forward[i].localPort();
    }
    auto input = std::make_unique<pointercontrl>(m_address.toString(), options);
    // Pausing comes before the flood starts. A single message handled ahead of it would break the
    // check for 0 injections.
    input->setPaused(c.paused);
    ASSERT_TRUE(m_receiver.waitForClient(kWaitMs));
    ASSERT_TRUE(waitUntil([&] { return input->thread()->isRunning(); }));
    QueuedCallWait passes;
    ASSERT_TRUE(passes.start(input.get()));

    // Watches only from here on, since reading settings while the input is being made is allowed;
    // reading them for each message is not.
    FileAccessCounter settings(settingsIniPath());
    ASSERT_TRUE(settings.isWatching());
    // Taken with the input connected and the helpers in place, so the difference later shows what
    // the flood adds and not the cost of setting up.
    const qint64 before = ownStatusKiB("VmRSS:");
    const int linesBefore = m_log->lines().size();
    m_receiver.flood(c.pattern);
    QElapsedTimer flooding;
    flooding.start();
    qint64 peak = before;
    double longestWork = 0;
    qint64 longestWait = 0;
    // A call queued to the input thread runs between two passes.
    while (flooding.elapsed() < kFloodMs) {
        // Gives both the thread's own processor time and the time on the clock. Only the first is
        // checked, because a busy machine lengthens the second; that one is just printed.
        const QueuedCallWait::Wait wait = passes.measure();
        longestWork = qMax(longestWork, wait.workMs);
        longestWait = qMax(longestWait, wait.wallMs);
        peak = qMax(peak, ownStatusKiB("VmRSS:"));
        QThread::msleep(20);
    }
    // Read now, because the input is gone after the reset below.
    const int handled = input->readCount();
    // The session's end, the flood still going.
    QElapsedTimer ending;
    ending.start();
    // Destroys the input while bytes keep coming. Stopping the flood first would hide an ending
    // that waits for the socket to run dry.
    input.reset();
    const qint64 endMs = ending.elapsed();
    m_receiver.stopFlood();
    const int lines = m_log->lines().size() - linesBefore;
    std::cout << "[ figure   ] " << c.name << ": " << m_receiver.floodedBytes() / 1024
              << " KiB flooded, " << handled << " messages read, " << injector->calls.load()
              << " injections; longest wait for a pass " << longestWait << " ms (" << longestWork
              << " ms of the thread's work), end " << endMs << " ms, " << lines
              << " log lines, memory +" << (peak - before) << " KiB\n";
    // Guards the other limits: an input that read nothing would meet every one of them.
    EXPECT_GT(handled, 1000) << "the flood was not read";
    EXPECT_LE(longestWork, kLongestPassWorkMs);
    EXPECT_LE(endMs, kEndMs);
    EXPECT_EQ(settings.count(), 0) << "the settings file was read during the flood";
    // Whole-number division makes 1500 / 1000 equal 1, so the limit is 6 times the lines allowed
    // in a second, plus 10. That leaves room for seconds begun but not finished.
    EXPECT_LE(lines, (kFloodMs / 1000 + 2) * 2 * UnaskedBytesLog::kLinesPerSecond + 10);
    EXPECT_LE(peak - before, kMemoryMarginKiB);
    if (!c.touchBack || c.paused) {
        // Dropped input must not reach the desktop at all, however much of it was read.
        EXPECT_EQ(injector->calls.load(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryKindOfBytes, RemoteInputFlood,
    ::testing::Values(
        InputFloodCase{"Junk", junk()}, InputFloodCase{"MessagesOfNoType", QByteArray(8, '\0')},
        InputFloodCase{"MouseMoves", Msg::mouseMessage(2, 960, 540)},
        InputFloodCase{"MouseClicks", Msg::mouseMessage(0, 10, 10) + Msg::mouseMessage(1, 10, 10)},
        InputFloodCase{"TapMouse", Msg::pointerMessage(5, 5, 100, 100)},
        InputFloodCase{"TapMouseOnTheVirtualScreen", Msg::pointerMessage(105, 3, 100, 100)},
        InputFloodCase{"TouchContacts", Msg::pointerMessage(2, 0, 100, 100) +
                                            Msg::pointerMessage(2, 4, 120, 120) +
                                            Msg::pointerMessage(2, 1, 120, 120)},
        InputFloodCase{"TouchOnTheVirtualScreen", Msg::pointerMessage(102, 4, 100, 100)},
        InputFloodCase{"Keysyms", Msg::codeMessage(4, true, 'a') + Msg::codeMessage(4, false, 'a')},
        InputFloodCase{"KeyboardToggles", Msg::codeMessage(4, true, 0xFFC4)},
        InputFloodCase{"DiscardedKeysyms", Msg::codeMessage(4, true, 0xFF08)},
        InputFloodCase{"Characters", Msg::codeMessage(3, true, 0x20AC)},
        InputFloodCase{"VirtualKeys",
                       Msg::codeMessage(7, true, 0x1E) + Msg::codeMessage(7, false, 0x1E)},
        InputFloodCase{"TouchBackOff", Msg::mouseMessage(2, 960, 540), false},
        InputFloodCase{"Paused", Msg::mouseMessage(2, 960, 540), true, true},
        InputFloodCase{"ForwardedToTheService", Msg::pointerMessage(5, 3, 100, 100), true, false,
                       true}),
    [](const ::testing::TestParamInfo<InputFloodCase> &info) {
        // The name becomes part of the test's name, so googletest needs it unique and made of
        // letters, digits or underscores only.
        return std::string(info.param.name);
    });

} // namespace
