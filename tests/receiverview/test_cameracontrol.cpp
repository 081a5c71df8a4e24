/*
 * Runs CameraProMonitor against fake camera services on loopback addresses and compares what it
 * sends, reports and logs. The scripted fake lives in a thread of its own, cuts the incoming bytes
 * into request texts, records them and answers from a script; the flooding one writes without
 * being asked. Signals are collected on the thread that emits them, and the log capture is shared
 * by the process and emptied before each case. Cases wait for a count to be reached and then
 * compare whole sequences, so a repeated or extra message fails them too.
 */
#include "receiverview/camerapromonitor.h"

#include "core/loghub.h"
#include "core/mainwindowsettings.h"
#include "tests/support/capturedlog.h"
#include "tests/support/processmemory.h"
#include "tests/support/waituntil.h"

#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// Every request text the camera service knows; requests carry no framing,
// so the fake cuts what it reads at these texts.
const QList<QByteArray> kRequestTexts = {
    "CameraAvailabilityCheck", "CameraStart\n1280x720", "MicrophoneStart",
    "CameraStop\r\n",          "MicrophoneStop",        "CameraV2Start\n1280x720",
    "MicrophoneV2Start",       "CameraV2Stop\r\n",      "MicrophoneV2Stop"};

struct Answer {
    QByteArray bytes;
    // Counted from the moment the request is cut from the stream. Zero still goes through a timer,
    // so the write comes on a later turn of the event loop.
    int delayMs = 0;
};

struct Received {
    // Numbered from 1 in the order of acceptance, which leaves 0 free to mean any connection in
    // count().
    int connection;
    QByteArray text;
};

// The receiver's camera service on one loopback address: it answers each
// request as the script says (nothing when the script has no answer).
class FakeCameraService
{
public:
    // The request, and how many of the same text came before it.
    using Script = std::function<std::optional<Answer>(const QByteArray &, int)>;

    explicit FakeCameraService(const QString &address) : m_address(address)
    {
        // The context object carries calls into the service thread: whatever is invoked on it runs
        // there once the thread's event loop turns.
        m_context->moveToThread(&m_thread);
        m_thread.start();
    }
    ~FakeCameraService()
    {
        // The order matters: stop() blocks until the service thread has run its call, so the event
        // loop must still be running. After quit() it would wait forever.
        stop();
        m_thread.quit();
        m_thread.wait();
    }

    // The script is later called in the service thread with m_mutex held. It must not call
    // received(), count() or connections(), because the mutex is not recursive and the thread
    // would lock itself out.
    void setScript(Script script)
    {
        QMutexLocker lock(&m_mutex);
        m_script = std::move(script);
    }

    bool start()
    {
        bool ok = false;
        // The server and its sockets must be created in the thread that uses them. The blocking
        // call also keeps the local ok alive until the lambda has written it; made from the
        // service thread itself, it would deadlock.
        QMetaObject::invokeMethod(
            m_context.get(),
            [this, &ok] {
                m_server = std::make_unique<QTcpServer>();
                QObject::connect(m_server.get(), &QTcpServer::newConnection, m_context.get(),
                                 [this] { accept(); });
                // Fails when another process already holds this address and port, which is why the
                // cases use addresses of their own.
                ok = m_server->listen(m_address, CameraProMonitor::kPort);
            },
            Qt::BlockingQueuedConnection);
        return ok;
    }

    // Stops listening and closes every connection.
    void stop()
    {
        QMetaObject::invokeMethod(
            m_context.get(),
            [this] {
                // Accepted sockets are children of the server and are deleted with it. The
                // QPointers in m_sockets turn null then, and closeAll() skips them.
                m_server.reset();
                closeAll();
            },
            Qt::BlockingQueuedConnection);
    }

    // The server goes on listening, so the monitor loses its connection but can make a new one at
    // once.
    void closeConnections()
    {
        QMetaObject::invokeMethod(
            m_context.get(), [this] { closeAll(); }, Qt::BlockingQueuedConnection);
    }

    QList<Received> received() const
    {
        QMutexLocker lock(&m_mutex);
        return m_received;
    }
    int connections() const
    {
        QMutexLocker lock(&m_mutex);
        return m_connections;
    }
    int count(const QByteArray &text, int connection = 0) const
    {
        int n = 0;
        // received() takes the lock and hands back a copy. Locking here as well would lock the
        // same mutex twice.
        for (const Received &r : received()) {
            n += r.text == text && (connection == 0 || r.connection == connection);
        }
        return n;
    }
    // The texts after the availability checks, in order.
    QList<QByteArray> switchTexts() const
    {
        QList<QByteArray> texts;
        for (const Received &r : received()) {
            // The checks come at a pace set by the timer, so their number differs from run to run.
            // Without them the order of the rest can be compared exactly.
            if (r.text != kRequestTexts.first()) {
                texts << r.text;
            }
        }
        return texts;
    }

private:
    void accept()
    {
        // Several connections may be waiting when the slot runs, so it takes them until none is
        // left.
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            int number = 0;
            {
                QMutexLocker lock(&m_mutex);
                number = ++m_connections;
            }
            m_sockets << socket;
            // Each connection keeps its own buffer, shared with the slot below, so a request split
            // over two reads is completed by the second.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, m_context.get(),
                             [this, socket, buffer, number] {
                                 *buffer += socket->readAll();
                                 takeRequests(socket, *buffer, number);
                             });
        }
    }

    void takeRequests(QTcpSocket *socket, QByteArray &buffer, int connection)
    {
        // One read may bring several requests: "CameraStop\r\nMicrophoneStop" is cut into two in
        // two rounds. An unfinished text such as "MicrophoneSt" matches nothing, ends the loop and
        // waits for more bytes. No request text is the beginning of another, so their order in the
        // list does not matter.
        for (bool found = true; found && !buffer.isEmpty();) {
            found = false;
            for (const QByteArray &text : kRequestTexts) {
                if (buffer.startsWith(text)) {
                    buffer.remove(0, text.size());
                    answer(socket, text, connection);
                    found = true;
                    break;
                }
            }
        }
    }

    void answer(QTcpSocket *socket, const QByteArray &text, int connection)
    {
        std::optional<Answer> reply;
        {
            QMutexLocker lock(&m_mutex);
            // Counted before the new request is recorded and over all connections, so the script
            // sees 0 for the first request of a text and 1 for the second.
            int before = 0;
            for (const Received &r : m_received) {
                before += r.text == text;
            }
            // Recorded before the script is asked, so requests left without an answer are counted
            // as well.
            m_received << Received{connection, text};
            if (m_script) {
                reply = m_script(text, before);
            }
        }
        if (!reply) {
            return;
        }
        // The connection may be closed and its socket deleted before the delay is over. The
        // QPointer is null then and the answer is dropped.
        QPointer<QTcpSocket> target(socket);
        QTimer::singleShot(reply->delayMs, m_context.get(), [target, bytes = reply->bytes] {
            if (target) {
                target->write(bytes);
            }
        });
    }

    void closeAll()
    {
        for (const QPointer<QTcpSocket> &socket : m_sockets) {
            if (socket) {
                // abort() closes at once without waiting for unsent data, so the monitor sees the
                // loss straight away.
                socket->abort();
                socket->deleteLater();
            }
        }
        m_sockets.clear();
    }

    const QHostAddress m_address;
    QThread m_thread;
    // Everything of the fake runs in this object's thread; deleted after it.
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
    std::unique_ptr<QTcpServer> m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
    // Guards the script, the received requests and the connection count, which the test thread
    // uses too. The server and the sockets are touched in the service thread alone and need no
    // lock.
    mutable QMutex m_mutex;
    Script m_script;
    QList<Received> m_received;
    int m_connections = 0;
};

// The lines holding any of the parts, reduced to the part each holds.
QStringList sequence(const QStringList &lines, const QStringList &parts)
{
    QStringList out;
    for (const QString &line : lines) {
        // The first part in the list that matches decides, and a line counts once. Parts match
        // anywhere in a line, so "stop microphone result: " would also be found in a "restop
        // microphone result: " line.
        for (const QString &part : parts) {
            if (line.contains(part)) {
                out << part;
                break;
            }
        }
    }
    return out;
}

// What the monitor reported, from its own thread.
struct Reports {
    mutable QMutex mutex;
    QList<bool> support;
    int disconnects = 0;
    int exits = 0;

    // Must be called before the monitor's thread starts, or early reports could be missed. The
    // direct connections run the lambdas in the emitting thread, so the test thread needs no event
    // loop, but each access has to take the lock.
    void attach(CameraProMonitor &monitor)
    {
        QObject::connect(
            &monitor, &CameraProMonitor::report_camera_support_signal, &monitor,
            [this](bool available) {
                QMutexLocker lock(&mutex);
                support << available;
            },
            Qt::DirectConnection);
        QObject::connect(
            &monitor, &CameraProMonitor::report_disconnect_signal, &monitor,
            [this] {
                QMutexLocker lock(&mutex);
                ++disconnects;
            },
            Qt::DirectConnection);
        QObject::connect(
            &monitor, &CameraProMonitor::report_camera_exit_signal, &monitor,
            [this] {
                QMutexLocker lock(&mutex);
                ++exits;
            },
            Qt::DirectConnection);
    }
    QList<bool> supportReports() const
    {
        QMutexLocker lock(&mutex);
        return support;
    }
    int disconnectCount() const
    {
        QMutexLocker lock(&mutex);
        return disconnects;
    }
    int exitCount() const
    {
        QMutexLocker lock(&mutex);
        return exits;
    }
};

// Short waits to keep the cases quick. The scripts depend on them: a 150 ms answer falls inside
// the 400 ms reply timeout and a 600 ms one outside it, and the flood case derives its limit for
// log lines from the 150 ms check interval.
CameraProMonitor::Timings quickTimings()
{
    CameraProMonitor::Timings timings;
    timings.connectTimeoutMs = 3000;
    timings.replyTimeoutMs = 400;
    timings.replyGapMs = 20;
    timings.checkIntervalMs = 150;
    timings.pollSleepMs = 10;
    timings.retrySleepMs = 100;
    return timings;
}

// One capture for the whole process: the hub cannot drop one.
CapturedLog *logLines()
{
    static const std::shared_ptr<CapturedLog> lines = CapturedLog::install(LogLevel::Debug);
    return lines.get();
}

class CameraControl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both the capture and the network setting outlive a case, so each case starts by putting
        // them back.
        logLines()->clear();
        MainWindowSettings::setComplexNetworkSupport(0);
    }
    void TearDown() override
    {
        // The worker writes into reports, which is declared after monitor and so destroyed before
        // it. The thread therefore has to end here, also when an assertion has left the case
        // early.
        if (monitor) {
            monitor->stopThread();
        }
    }
    // For cases that set requests once the worker runs. A case that needs a request in place
    // before the first pass has to make, attach and start the monitor itself.
    void startMonitor(const QString &address)
    {
        monitor = std::make_unique<CameraProMonitor>(address, quickTimings());
        reports.attach(*monitor);
        monitor->startThread();
    }

    std::unique_ptr<CameraProMonitor> monitor;
    Reports reports;
};

struct ReplyCase {
    const char *name;
    const char *address;                      // one for each case: ctest runs them side by side
    QList<std::optional<QByteArray>> replies; // to the checks, in order; none: silence
    // The complete list of expected reports, so a value reported twice in a row fails the case.
    QList<bool> reported;
};

class CameraAvailability : public CameraControl, public ::testing::WithParamInterface<ReplyCase>
{
};

TEST_P(CameraAvailability, ReportsTheFirstAnswerThenOnlyChanges)
{
    const QString address = QString::fromLatin1(GetParam().address);
    FakeCameraService service(address);
    const QList<std::optional<QByteArray>> replies = GetParam().replies;
    service.setScript([replies](const QByteArray &text, int before) -> std::optional<Answer> {
        // The number of earlier checks is the index into the replies. Past the end of the list the
        // service stays silent, so nothing can change the availability any more.
        if (text != "CameraAvailabilityCheck" || before >= replies.size() || !replies[before]) {
            return std::nullopt;
        }
        return Answer{*replies[before]};
    });
    ASSERT_TRUE(service.start());
    startMonitor(address);
    // A further check shows that the last scripted reply has been weighed.
    ASSERT_TRUE(
        waitUntil([&] { return service.count("CameraAvailabilityCheck") > replies.size(); }));
    EXPECT_EQ(reports.supportReports(), GetParam().reported);
}

// "1", "1", "1", "0", "0" must give just true and false. After a silent first check "0" is no
// news, so only the "1" is reported. In the last row \000 is an octal escape followed by the
// character 1: the replies are "0", zero, "1" and zero, "1". What follows the zero byte must not
// count, and the explicit lengths keep it in the QByteArray.
INSTANTIATE_TEST_SUITE_P(
    Replies, CameraAvailability,
    ::testing::Values(
        ReplyCase{"OneOnceThenZeroOnce", "127.0.29.20", {"1", "1", "1", "0", "0"}, {true, false}},
        ReplyCase{
            "NoFirstReplyStartsFromNotAvailable", "127.0.29.21", {std::nullopt, "0", "1"}, {true}},
        ReplyCase{"FirstReplyWithoutOneIsNotAvailable", "127.0.29.22", {"x", "0", "y"}, {false}},
        ReplyCase{"TenIsAvailable", "127.0.29.23", {"10", "01"}, {true}},
        ReplyCase{"TextUpToTheZeroByte",
                  "127.0.29.24",
                  {QByteArray("0\0001", 3), QByteArray("\0001", 2)},
                  {false}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CameraControl, StartThenStopBeforeAPassSendsOnlyTheStop)
{
    FakeCameraService service(QStringLiteral("127.0.29.2"));
    service.setScript([](const QByteArray &text, int) { return Answer{"ok:" + text.left(8)}; });
    ASSERT_TRUE(service.start());
    monitor = std::make_unique<CameraProMonitor>(QStringLiteral("127.0.29.2"), quickTimings());
    reports.attach(*monitor);
    // Both requests are set before the worker runs, so its first pass finds just the later one and
    // no start text may reach the service.
    monitor->setCameraStart(true, true);
    monitor->setCameraStart(true, false);
    monitor->startThread();

    ASSERT_TRUE(waitUntil([&] { return reports.disconnectCount() == 1; }));
    EXPECT_EQ(service.switchTexts(), (QList<QByteArray>{"CameraStop\r\n", "MicrophoneStop"}));
    EXPECT_EQ(
        sequence(logLines()->lines(), {"send stop camera size: ", "stop camera result: ",
                                       "send stop microphone size: ", "stop microphone result: "}),
        (QStringList{"send stop camera size: ", "stop camera result: ",
                     "send stop microphone size: ", "stop microphone result: "}));
    // "CameraStop" has 10 characters and the line end 2, so the logged size is 12.
    EXPECT_EQ(logLines()->lines().filter("send stop camera size: ").value(0).contains("12"), true);

    // A repeated stop ("restop") sends the same texts and reports nothing.
    monitor->setCameraRestart(true, false);
    ASSERT_TRUE(waitUntil([&] { return service.switchTexts().size() == 4; }));
    // Waiting for the last result line lets the whole repeat finish before the disconnect count is
    // compared.
    ASSERT_TRUE(waitUntil([&] { return logLines()->count("restop microphone result: ") == 1; }));
    EXPECT_EQ(service.switchTexts().mid(2),
              (QList<QByteArray>{"CameraStop\r\n", "MicrophoneStop"}));
    EXPECT_EQ(reports.disconnectCount(), 1);
}

// The setters and the worker's read-and-clear share one lock, and a request
// set while an exchange runs is served at the next pass.
TEST_F(CameraControl, RequestSetDuringAnExchangeIsServedNext)
{
    FakeCameraService service(QStringLiteral("127.0.29.3"));
    service.setScript([](const QByteArray &text, int) -> std::optional<Answer> {
        if (text == "CameraAvailabilityCheck") {
            return Answer{"1"};
        }
        // The 150 ms keep the camera exchange open long enough for the test to set the stop in the
        // middle of it, yet stay below the 400 ms reply timeout.
        return Answer{"ok", text == "CameraStart\n1280x720" ? 150 : 0};
    });
    ASSERT_TRUE(service.start());
    startMonitor(QStringLiteral("127.0.29.3"));
    ASSERT_TRUE(waitUntil([&] { return reports.supportReports().size() == 1; }));
    monitor->setCameraStart(true, true);
    // The service has the start request now but has not answered it, so the stop below arrives
    // during the exchange.
    ASSERT_TRUE(waitUntil([&] { return service.count("CameraStart\n1280x720") == 1; }));
    monitor->setCameraStart(true, false);
    ASSERT_TRUE(waitUntil([&] { return reports.disconnectCount() == 1; }));
    // MicrophoneStart still comes before the stop texts: the running pass is finished, not cut
    // short.
    EXPECT_EQ(service.switchTexts(), (QList<QByteArray>{"CameraStart\n1280x720", "MicrophoneStart",
                                                        "CameraStop\r\n", "MicrophoneStop"}));
}

struct RestartCase {
    const char *name;
    int complexNetworkSupport;
    QList<QByteArray> restart;
};

class CameraReconnect : public CameraControl, public ::testing::WithParamInterface<RestartCase>
{
};

TEST_P(CameraReconnect, LostConnectionWhileOnReconnectsAndRestarts)
{
    const QString address =
        QStringLiteral("127.0.29.%1").arg(10 + GetParam().complexNetworkSupport);
    FakeCameraService service(address);
    service.setScript([](const QByteArray &, int) { return Answer{"1"}; });
    ASSERT_TRUE(service.start());
    MainWindowSettings::setComplexNetworkSupport(GetParam().complexNetworkSupport);
    startMonitor(address);
    monitor->setCameraStart(true, true);
    // The first start uses the plain texts under both settings; the setting shows in the restart
    // alone.
    ASSERT_TRUE(waitUntil([&] { return service.count("MicrophoneStart", 1) == 1; }));

    service.closeConnections();
    // Two texts from the first start and two from the restart. mid(2) below leaves the second
    // pair.
    ASSERT_TRUE(waitUntil([&] { return service.switchTexts().size() == 4; }));
    EXPECT_EQ(service.connections(), 2);
    EXPECT_EQ(service.switchTexts().mid(2), GetParam().restart);
    // The restart must come over the second connection, not as a leftover of the first.
    EXPECT_EQ(service.count(GetParam().restart.first(), 2), 1);
    EXPECT_EQ(logLines()->count("camera sokcet is disconnect, begin connect...."), 1);
    EXPECT_EQ(logLines()->count("camera monitor reconnect"), 1);
    // A loss that the monitor repairs by itself is not reported as a disconnect.
    EXPECT_EQ(reports.disconnectCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, CameraReconnect,
    ::testing::Values(RestartCase{"SameNetwork", 0, {"CameraStart\n1280x720", "MicrophoneStart"}},
                      RestartCase{
                          "CrossNetwork", 1, {"CameraV2Start\n1280x720", "MicrophoneV2Start"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CameraControl, FiveRefusalsEndTheWorkerWithASuccessBetween)
{
    FakeCameraService service(QStringLiteral("127.0.29.4"));
    service.setScript([](const QByteArray &, int) { return Answer{"0"}; });
    // The service exists but does not listen yet, so the first attempts are refused.
    startMonitor(QStringLiteral("127.0.29.4"));
    ASSERT_TRUE(waitUntil([] { return logLines()->count("camera monitor socket connect error"); }));
    // Has to come before the fifth refusal, which would end the worker. The successful connection
    // starts the count of refusals afresh.
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(waitUntil([&] { return service.count("CameraAvailabilityCheck") >= 2; }));
    service.stop();

    ASSERT_TRUE(waitUntil([&] { return reports.exitCount() == 1; }));
    // Once for the refusals before the connection, once for those after it.
    EXPECT_EQ(logLines()->count("camera monitor socket connect error"), 2);
    EXPECT_EQ(service.connections(), 1);
    // The worker reports its end first and logs it a moment later.
    EXPECT_TRUE(
        waitUntil([] { return logLines()->count("camera monitor has been exit.......") == 1; }));
}

// A receiver without the camera service: five refusals end the worker, and
// the log says so once.
TEST_F(CameraControl, RefusalsWithoutAServiceAreLoggedOnce)
{
    // Nothing listens on this address, so the system refuses each attempt at once and no connect
    // timeout is waited for.
    startMonitor(QStringLiteral("127.0.29.9"));
    ASSERT_TRUE(waitUntil([&] { return reports.exitCount() == 1; }));
    EXPECT_EQ(logLines()->count("camera monitor socket connect error", LogLevel::Error), 1);
    // The worker reports its end first and logs it a moment later.
    EXPECT_TRUE(
        waitUntil([] { return logLines()->count("camera monitor has been exit.......") == 1; }));
}

TEST_F(CameraControl, StoppingTheThreadEndsItWithTheExitReport)
{
    FakeCameraService service(QStringLiteral("127.0.29.5"));
    service.setScript([](const QByteArray &, int) { return Answer{"1"}; });
    ASSERT_TRUE(service.start());
    startMonitor(QStringLiteral("127.0.29.5"));
    ASSERT_TRUE(waitUntil([&] { return reports.supportReports().size() == 1; }));
    monitor->stopThread();
    // Read without waiting: stopThread() must not return before the worker has given its exit
    // report.
    EXPECT_EQ(reports.exitCount(), 1);
    EXPECT_EQ(logLines()->count("camera monitor ready to exit"), 1);
}

TEST_F(CameraControl, ALateReplyIsReadWithTheNextRequest)
{
    FakeCameraService service(QStringLiteral("127.0.29.6"));
    service.setScript([](const QByteArray &text, int) -> std::optional<Answer> {
        if (text == "CameraAvailabilityCheck") {
            return Answer{"1"};
        }
        if (text == "CameraStart\n1280x720") {
            // At 400 ms the camera exchange gives up and the microphone request goes out. The
            // answer comes at 600 ms, inside that second exchange, and is taken as its reply,
            // since the service itself never answers MicrophoneStart.
            return Answer{"late", 600};
        }
        return std::nullopt;
    });
    ASSERT_TRUE(service.start());
    startMonitor(QStringLiteral("127.0.29.6"));
    ASSERT_TRUE(waitUntil([&] { return reports.supportReports().size() == 1; }));
    monitor->setCameraStart(true, true);
    ASSERT_TRUE(waitUntil([] { return logLines()->count("start microphone result: ") == 1; }));
    // No reply came in time, so the camera start has no result line.
    EXPECT_EQ(logLines()->count("start camera result: "), 0);
    EXPECT_TRUE(logLines()->lines().filter("start microphone result: ").first().contains("late"));
}

// A camera service that writes as fast as it is taken, asked or not: the
// same bytes over and over, from the connection on.
class FloodingCameraService
{
public:
    FloodingCameraService(const char *address, QByteArray pattern) : m_pattern(std::move(pattern))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(CameraProMonitor::kPort);
        ::inet_pton(AF_INET, address, &where.sin_addr);
        // A constructor cannot return a failure, so it is kept for the test to check through
        // isListening().
        m_listening = ::bind(m_listener, reinterpret_cast<sockaddr *>(&where), sizeof where) == 0 &&
                      ::listen(m_listener, 4) == 0;
        // Started in the body and not in the initialiser list, because run() uses m_stop and
        // m_flooded, which are declared after m_thread.
        m_thread = std::thread([this] { run(); });
    }
    ~FloodingCameraService()
    {
        // run() looks at the flag at least every 20 ms while it polls. The listener is closed
        // after the join, so the thread never polls a closed descriptor.
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }
    bool isListening() const { return m_listening; }
    qint64 flooded() const { return m_flooded.load(); }

private:
    void run()
    {
        QByteArray block;
        // Whole repeats of the pattern until 64 KiB are reached: 4093 bytes are taken 17 times and
        // make 69581. The pattern must not be empty, or the loop would not end.
        while (block.size() < 65536) {
            block += m_pattern;
        }
        int client = -1;
        int offset = 0;
        while (!m_stop) {
            if (client < 0) {
                pollfd ready{m_listener, POLLIN, 0};
                if (::poll(&ready, 1, 20) == 1) {
                    // Non-blocking, so that a full send buffer cannot hold the thread in send()
                    // and keep it from seeing m_stop.
                    client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                }
                continue;
            }
            pollfd ready{client, POLLOUT, 0};
            // Not writable within 20 ms means the monitor is not reading; the loop goes round to
            // look at m_stop again.
            if (::poll(&ready, 1, 20) != 1) {
                continue;
            }
            // Without MSG_NOSIGNAL, writing to a connection the monitor has closed would raise
            // SIGPIPE and end the test process.
            const ssize_t n = ::send(client, block.constData() + offset,
                                     size_t(block.size() - offset), MSG_NOSIGNAL);
            if (n > 0) {
                m_flooded += n;
                // Keeps the byte stream unbroken after a partial send. With a pattern of 4093
                // bytes, 5000 bytes sent from offset 0 make the next send begin at 907, where the
                // pattern has to go on.
                offset = int((offset + n) % m_pattern.size());
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                ::close(client);
                // Back to accepting, so a monitor that reconnects is flooded again.
                client = -1;
            }
        }
        if (client >= 0) {
            ::close(client);
        }
    }

    QByteArray m_pattern;
    int m_listener = -1;
    bool m_listening = false;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_flooded{0};
};

struct CameraFloodCase {
    const char *name;
    const char *address;
    QByteArray pattern;
    // The availability reports the flood may give: the answer's value, once.
    QList<bool> reported;
};

// Googletest finds this function by its name and prints the case's name instead of the raw bytes
// of the struct.
void PrintTo(const CameraFloodCase &c, std::ostream *os)
{
    *os << c.name;
}

QByteArray cameraJunk()
{
    // A fixed seed, so each run floods with the same bytes.
    QRandomGenerator random(8600);
    QByteArray bytes;
    for (int i = 0; i < 4093; ++i) {
        // bounded(255) gives 0 to 254, so the bytes run from 1 to 255.
        bytes.append(char(1 + random.bounded(255))); // no zero byte: never an ended reply
    }
    return bytes;
}

class CameraFlood : public CameraControl, public ::testing::WithParamInterface<CameraFloodCase>
{
};

// Requests go on (the switches too), memory stays where it was, the log
// gets a short line for each exchange, the availability is reported only
// when it changes, and a stop ends the worker at once.
TEST_P(CameraFlood, CostsNeitherMemoryNorTheLogNorTheStop)
{
    const CameraFloodCase &c = GetParam();
    FloodingCameraService service(c.address, c.pattern);
    ASSERT_TRUE(service.isListening());
    // Measured before the monitor exists, so whatever it buffers counts as growth.
    const qint64 before = ownStatusKiB("VmRSS:");
    startMonitor(QString::fromLatin1(c.address));
    QElapsedTimer flooding;
    flooding.start();
    qint64 peak = before;
    bool switched = false;
    while (flooding.elapsed() < 3000) {
        // The switch is requested once, a second into the flood, to show that requests still get
        // through while unasked bytes keep coming.
        if (!switched && flooding.elapsed() > 1000) {
            monitor->setCameraStart(true, true);
            switched = true;
        }
        // Sampled all along and not just at the end, so a buffer that grows and is freed again is
        // noticed as well.
        peak = qMax(peak, ownStatusKiB("VmRSS:"));
        QThread::msleep(20);
    }
    QElapsedTimer stopping;
    stopping.start();
    monitor->stopThread();
    const qint64 stopMs = stopping.elapsed();
    // Read after the worker has ended, so no line is added during the count.
    const QStringList lines = logLines()->lines();
    int longest = 0;
    for (const QString &line : lines) {
        longest = qMax(longest, int(line.size()));
    }
    std::cout << "[ figure   ] " << c.name << ": " << service.flooded() / 1024
              << " KiB flooded, memory +" << (peak - before) << " KiB, " << lines.size()
              << " log lines, the longest " << longest << " characters; stopped in " << stopMs
              << " ms\n";
    // Shows that a flood really took place; without it the limits below would be met by a monitor
    // that never connected.
    EXPECT_GT(service.flooded(), 64 * 1024);
    // Both sides are in KiB, so the limit is 32 MiB.
    EXPECT_LE(peak - before, 32 * 1024);
    EXPECT_LE(stopMs, 2000);
    // A check every 150 ms here: a line or two for each, and the switch.
    EXPECT_LE(lines.size(), 3000 / 150 * 3 + 20);
    // A reply must not be logged at full length, however much of it was read.
    EXPECT_LE(longest, 600);
    EXPECT_EQ(logLines()->count("start microphone result: "), 1);
    EXPECT_EQ(reports.supportReports(), c.reported);
}

// The lengths given with "1\0" and "0\0" keep the zero byte that ends a reply, so these two are
// endless complete answers. The x text never ends and holds no "1", so it must count as not
// available.
INSTANTIATE_TEST_SUITE_P(
    EveryKindOfBytes, CameraFlood,
    ::testing::Values(
        CameraFloodCase{"Junk", "127.0.29.40", cameraJunk(), {true}},
        CameraFloodCase{"UnendedText", "127.0.29.41", QByteArray(4096, 'x'), {false}},
        CameraFloodCase{"AvailableOverAndOver", "127.0.29.42", QByteArray("1\0", 2), {true}},
        CameraFloodCase{"NotAvailableOverAndOver", "127.0.29.43", QByteArray("0\0", 2), {false}}),
    [](const ::testing::TestParamInfo<CameraFloodCase> &info) {
        // Becomes part of the test's name, so the names must be unique and made of letters and
        // digits.
        return std::string(info.param.name);
    });

} // namespace
