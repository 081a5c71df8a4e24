/*
 * Runs MirrorStateManager against a fake receiver on loopback addresses and watches its
 * mirrorActive flag, which starts at 1 and drops to 0 once the text STOP_MIRROR has come in. A
 * receiver listens before the manager is built, since the manager is the side that connects; texts
 * then go out and the flag is polled. The tests also cover refused and lost connections, the port
 * table, and a flood of text measured by piece size and log lines.
 */
#include "session/mirrorstatemanager.h"

#include "connection/socketporttool.h"
#include "tests/support/capturedlog.h"
#include "tests/support/fakesessionreceiver.h"

#include <QElapsedTimer>

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <atomic>

namespace
{

// Opens the state channel alone. The port has to be the one the manager under test connects to.
FakeSessionReceiver::Options stateOnly(int port = 52030)
{
    FakeSessionReceiver::Options o;
    o.listenControl = false;
    o.listenVideo = false;
    o.statePort = port;
    return o;
}

[[maybe_unused]] bool waitConnected(FakeSessionReceiver &receiver)
{
    // The fake accepts on its own thread; a short text proves the link.
    return FakeSessionReceiver::waitFor(
        [&]() {
            receiver.sendStateText(QByteArray());
            return true;
        },
        100);
}

} // namespace

TEST(MirrorStateManager, StopMirrorClearsTheFlagWhereverItStands)
{
    // Each piece is a write of its own, and expected is the flag after the last one. Pieces
    // holding a NUL give their length, 18 or 7, because a QByteArray made from a plain literal
    // would end at the first NUL.
    struct Case {
        QList<QByteArray> pieces;
        int expected;
    } cases[] = {
        {{"STOP_MIRROR"}, 0},
        {{"hello\r\nSTOP_MIRROR\r\nnext"}, 0},
        {{"stop_mirror"}, 1},
        {{"START_MIRROR"}, 1},
        // Split across two reads: still recognised.
        {{"STOP_", "MIRROR"}, 0},
        // A NUL byte earlier in the same read hides nothing.
        {{QByteArray("HELLO\0STOP_MIRROR\0", 18)}, 0},
        {{QByteArray("\0\xC3STOP_", 7), QByteArray("MIRROR", 6)}, 0},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(n);
        FakeSessionReceiver receiver;
        const QString ip = QString("127.0.0.%1").arg(130 + n++);
        ASSERT_TRUE(receiver.start(QHostAddress(ip), stateOnly()));
        MirrorStateManager manager(ip, 52030);
        // Wait for the connection before the receiver writes.
        QThread::msleep(200);
        waitConnected(receiver);
        for (const QByteArray &piece : c.pieces) {
            receiver.sendStateText(piece);
            // The pause keeps the pieces apart. Without it TCP could deliver STOP_ and MIRROR in
            // one read and the split would go untested.
            QThread::msleep(150);
        }
        if (c.expected == 0) {
            EXPECT_TRUE(
                FakeSessionReceiver::waitFor([&]() { return manager.mirrorActive == 0; }, 3000));
        } else {
            // A flag that should stay at 1 gives nothing to poll for, so the text gets a fixed
            // time to do its work.
            QThread::msleep(200);
            EXPECT_EQ(manager.mirrorActive.load(), 1);
        }
    }
}

TEST(MirrorStateManager, LostOrRefusedConnectionLeavesTheFlagSet)
{
    {
        // Nothing listens: refused.
        MirrorStateManager manager("127.0.0.136", 52030);
        QThread::msleep(200);
        EXPECT_EQ(manager.mirrorActive.load(), 1);
    }
    FakeSessionReceiver receiver;
    ASSERT_TRUE(receiver.start(QHostAddress("127.0.0.137"), stateOnly()));
    MirrorStateManager manager("127.0.0.137", 52030);
    QThread::msleep(200);
    receiver.stop();
    QThread::msleep(200);
    EXPECT_EQ(manager.mirrorActive.load(), 1);
}

TEST(MirrorStateManager, ConnectsToThePortFromThePortTable)
{
    // The table is shared by the whole process, hence the reset at the end of the test. The
    // manager gets no port here and has to find the mapped one itself.
    socketPortTool::instance()->pausePortJson(R"({"hasChanged":true,"ports":{"52030":52031}})");
    const int port = socketPortTool::instance()->statePort();
    FakeSessionReceiver receiver;
    ASSERT_TRUE(receiver.start(QHostAddress("127.0.0.138"), stateOnly(port)));
    MirrorStateManager manager("127.0.0.138");
    EXPECT_EQ(manager.port(), port);
    QThread::msleep(200);
    receiver.sendStateText("STOP_MIRROR");
    EXPECT_TRUE(FakeSessionReceiver::waitFor([&]() { return manager.mirrorActive == 0; }, 3000));
    socketPortTool::instance()->resetPorts();
}

// A receiver that writes without end: the text is read in bounded pieces, the
// log keeps a few short lines a second, and the STOP_MIRROR at the end of it
// is still seen.
TEST(MirrorStateManager, AFloodIsReadInBoundedPiecesAndLoggedShort)
{
    const std::shared_ptr<CapturedLog> log = CapturedLog::install(LogLevel::Trace);
    FakeSessionReceiver receiver;
    const QString ip = QStringLiteral("127.0.0.139");
    ASSERT_TRUE(receiver.start(QHostAddress(ip), stateOnly()));
    MirrorStateManager manager(ip, 52030);
    std::atomic<int> pieces{0};
    std::atomic<int> largest{0};
    // The direct connection runs the lambda in whichever thread emits the signal, so the counters
    // it shares with the test are atomic.
    QObject::connect(
        &manager, &MirrorStateManager::SignalStateMessag, &manager,
        [&](const QString &text) {
            ++pieces;
            largest = qMax(largest.load(), text.size());
        },
        Qt::DirectConnection);
    ASSERT_TRUE(FakeSessionReceiver::waitFor(
        [&] {
            receiver.sendStateText("hello ");
            return pieces.load() > 0;
        },
        5000));

    QElapsedTimer flood;
    flood.start();
    QByteArray text(60000, 'q');
    // Replaces 11 bytes with 11, so each text stays at 60000 bytes and the 500 sends add up to 30
    // million.
    text.replace(0, 11, "STATE 12345");
    for (int i = 0; i < 500; ++i) {
        receiver.sendStateText(text);
    }
    receiver.sendStateText("STOP_MIRROR");
    ASSERT_TRUE(FakeSessionReceiver::waitFor([&] { return manager.mirrorActive == 0; }, 60000));
    // Rounds up: 2300 ms count as 3 seconds, so a part of a second still has its share of log
    // lines.
    const qint64 seconds = flood.elapsed() / 1000 + 1;

    EXPECT_LE(largest.load(), MirrorStateManager::kPieceBytes);
    const QStringList lines = log->matching(QStringLiteral("Receive command: "));
    log->stop();
    LogHub::instance()->setLoggingLevel(LogLevel::Info);
    EXPECT_LE(lines.size(), (seconds + 1) * UnaskedBytesLog::kLinesPerSecond + 1)
        << lines.size() << " lines in " << seconds << " s";
    for (const QString &line : lines) {
        EXPECT_LT(line.size(), 4 * UnaskedBytesLog::kShownBytes) << line.left(300).toStdString();
    }
}
