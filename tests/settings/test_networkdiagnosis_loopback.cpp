#include "connection/desktop_heartbeat.h"
#include "platform/icmpecho.h"
#include "settings/dialognetworkdiagnosis.h"
#include "settings/pingbarchart.h"
#include "settings/pingworker.h"
#include "tests/connection/channeltestutil.h"
#include "tests/support/capturedlog.h"
#include "tests/support/fakechannelservers.h"
#include "tests/support/netnamespace.h"
#include "tests/support/usernamespace.h"
#include "tests/support/waituntil.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

constexpr int kWaitMs = 10000;
constexpr uint32_t kLoopback = 0x7f000001;
enum class Groups { Open, Closed };

// Only ever called inside the test's own namespace: these settings are
// per network namespace, and the host's stay untouched. Unbuffered, so
// that a value the kernel refuses fails here.
bool writeNamespaceSetting(const char *name, const QByteArray &value)
{
    if (!NetNamespace::isPrivate()) {
        return false;
    }
    QFile file(QStringLiteral("/proc/sys/net/ipv4/") + QLatin1String(name));
    return file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
           file.write(value + '\n') == value.size() + 1;
}

// In an ordinary user's run the namespace's user namespace maps the
// caller's own gid only, and the kernel refuses a range that names any
// other: the open range is that gid alone, and the closed one ("1 0")
// cannot be written at all.
QByteArray groupsText(Groups groups)
{
    if (groups == Groups::Closed) {
        return QByteArrayLiteral("1 0");
    }
    if (UserNamespace::isEntered()) {
        const QByteArray gid = QByteArray::number(static_cast<qulonglong>(getegid()));
        return gid + ' ' + gid;
    }
    return QByteArrayLiteral("0 2147483647");
}

// Runs body on a thread of its own in a network namespace made for it, with
// loopback up: a new namespace starts with ping sockets closed to every
// group, which is how a user namespace's case gets the closed range.
void inFreshNetwork(const std::function<void()> &body)
{
    std::string error;
    std::thread thread([&] {
        if (unshare(CLONE_NEWNET) != 0) {
            error = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
            return;
        }
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq request{};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
        request.ifr_flags |= IFF_UP;
        up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
        if (!up) {
            error = std::string("loopback up: ") + std::strerror(errno);
        }
        if (fd >= 0) {
            ::close(fd);
        }
        if (up) {
            body();
        }
    });
    thread.join();
    ASSERT_TRUE(error.empty()) << error;
}

// The echo requests that the calling thread's network namespace has sent
// (the kernel's Icmp OutEchos count), or -1 when it cannot be read.
qint64 echoesSent()
{
    QFile counters(QStringLiteral("/proc/thread-self/net/snmp"));
    if (!counters.open(QIODevice::ReadOnly)) {
        return -1;
    }
    QList<QByteArray> names;
    for (QByteArray line = counters.readLine(); !line.isEmpty(); line = counters.readLine()) {
        if (!line.startsWith("Icmp: ")) {
            continue;
        }
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (names.isEmpty()) {
            names = fields;
            continue;
        }
        const int column = names.indexOf("OutEchos");
        return column > 0 && column < fields.size() ? fields.at(column).toLongLong() : -1;
    }
    return -1;
}

// Each test sets both settings it depends on: when the whole binary runs in
// one process, every test shares one namespace.
class LoopbackEchoTest : public ::testing::Test
{
protected:
    void SetUp() override { log = CapturedLog::install(LogLevel::Trace); }
    void TearDown() override { log->stop(); }

    // Runs body with ping sockets open or closed and echoes answered or not.
    void withSettings(Groups groups, bool ignoreEchoes, const std::function<void()> &body)
    {
        const QByteArray ignore = ignoreEchoes ? "1" : "0";
        if (groups == Groups::Closed && UserNamespace::isEntered()) {
            inFreshNetwork([&] {
                ASSERT_TRUE(writeNamespaceSetting("icmp_echo_ignore_all", ignore));
                body();
            });
            return;
        }
        ASSERT_TRUE(writeNamespaceSetting("ping_group_range", groupsText(groups)));
        ASSERT_TRUE(writeNamespaceSetting("icmp_echo_ignore_all", ignore));
        body();
    }

    std::shared_ptr<CapturedLog> log;
};

struct SocketCase {
    const char *name;
    Groups groups;
    SocketIcmpEcho::Kind kind;
};

class LoopbackSocketTest : public LoopbackEchoTest, public ::testing::WithParamInterface<SocketCase>
{
};

// An open ping_group_range gives the datagram socket, a closed one the raw
// socket; either one's echo of 127.0.0.1 comes back as a reply.
TEST_P(LoopbackSocketTest, EchoOfLoopbackIsAReply)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    withSettings(GetParam().groups, false, [&] {
        int error = 0;
        const std::unique_ptr<SocketIcmpEcho> echo = SocketIcmpEcho::open(&error);
        ASSERT_TRUE(echo) << "errno " << error;
        EXPECT_EQ(echo->kind(), GetParam().kind);
        for (int i = 0; i < 3; ++i) {
            const IcmpEchoResult result = echo->sendEcho(kLoopback, QByteArray(32, 0x45), 900);
            EXPECT_TRUE(result.replied) << "errno " << result.error;
            EXPECT_EQ(result.status, 0u);
            EXPECT_GE(result.roundTripMs, 0);
            EXPECT_LT(result.roundTripMs, 900);
        }
    });
}

// With echoes ignored nothing answers: every echo fails at the end of its
// 900 ms, and the raw socket does not take its own request for the reply.
TEST_P(LoopbackSocketTest, IgnoredEchoFailsAfterItsTimeout)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    withSettings(GetParam().groups, true, [&] {
        int error = 0;
        const std::unique_ptr<SocketIcmpEcho> echo = SocketIcmpEcho::open(&error);
        ASSERT_TRUE(echo) << "errno " << error;
        ASSERT_EQ(echo->kind(), GetParam().kind);
        for (int i = 0; i < 2; ++i) {
            QElapsedTimer timer;
            timer.start();
            const IcmpEchoResult result = echo->sendEcho(kLoopback, QByteArray(32, 0x45), 900);
            const qint64 elapsed = timer.elapsed();
            EXPECT_FALSE(result.replied);
            EXPECT_EQ(result.error, ETIMEDOUT);
            EXPECT_GE(elapsed, 899);
            EXPECT_LT(elapsed, 3000);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(
    Sockets, LoopbackSocketTest,
    ::testing::Values(SocketCase{"Datagram", Groups::Open, SocketIcmpEcho::Kind::Datagram},
                      SocketCase{"Raw", Groups::Closed, SocketIcmpEcho::Kind::Raw}),
    [](const ::testing::TestParamInfo<SocketCase> &info) { return info.param.name; });

TEST_F(LoopbackEchoTest, DialogPingsLoopbackAndCountsTheReply)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(withSettings(Groups::Open, false, [] {}));
    DialogNetworkDiagnosis dialog;
    dialog.setPingTarget(QStringLiteral("127.0.0.1"));
    dialog.show();
    ASSERT_TRUE(waitUntil([&] { return dialog.hadReply(); }, kWaitMs));
    EXPECT_EQ(dialog.dataSourceMode(), DialogNetworkDiagnosis::ICMP_PING);
    dialog.hide();
    EXPECT_FALSE(dialog.worker()->isRunning());
}

TEST_F(LoopbackEchoTest, StopWhileAnEchoIsInFlightReturnsWithinTheBound)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    withSettings(Groups::Closed, true, [&] {
        const qint64 sentBefore = echoesSent();
        ASSERT_GE(sentBefore, 0);
        PingWorker worker;
        worker.startWithTarget(QStringLiteral("127.0.0.1"));
        // Once the first echo is out, it waits for a reply that never comes.
        ASSERT_TRUE(waitUntil([&] { return echoesSent() > sentBefore; }, kWaitMs));
        QElapsedTimer timer;
        timer.start();
        worker.stopAndWait();
        EXPECT_FALSE(worker.isRunning());
        EXPECT_LT(timer.elapsed(), PingWorker::kStopWaitMs);
    });
}

// A receiver that does not answer ICMP: the dialog falls back, and the real
// heartbeat against the fake receiver then feeds the chart.
TEST_F(LoopbackEchoTest, FallsBackAndTheHeartbeatFeedsTheChart)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(withSettings(Groups::Open, true, [] {}));
    const QHostAddress receiver(QStringLiteral("127.0.0.35"));
    DialogNetworkDiagnosis dialog;
    dialog.setPingTarget(receiver.toString());
    dialog.show();
    ASSERT_TRUE(waitUntil(
        [&] { return dialog.dataSourceMode() == DialogNetworkDiagnosis::HEARTBEAT_RTT; }, kWaitMs));
    ASSERT_GE(dialog.samples().size(), 2);
    EXPECT_EQ(dialog.samples().first(), 900);
    EXPECT_EQ(dialog.failureStreak(), 2);
    EXPECT_FALSE(dialog.worker()->isRunning());

    socketPortTool::instance()->resetPorts();
    FakeHeartbeatServer server(receiver);
    ASSERT_TRUE(server.start());
    reportPort("51060", server.port());
    // On loopback a round trip rounds to 0 ms, which is never a sample.
    server.delayNextReply(40);
    desktop_heartbeat heartbeat("127.0.0.35");
    QObject::connect(&heartbeat, &desktop_heartbeat::signalHeartbeatRtt, &dialog,
                     &DialogNetworkDiagnosis::pushHeartbeatRtt, Qt::QueuedConnection);
    heartbeat.startThread();
    const bool fed = waitUntil(
        [&] {
            const QVector<int> &samples = dialog.chart()->samples();
            return std::any_of(samples.begin(), samples.end(), [](int ms) { return ms >= 40; });
        },
        kWaitMs);
    heartbeat.stopThread();
    server.stop();
    EXPECT_TRUE(fed);
    EXPECT_EQ(dialog.samples(), dialog.chart()->samples());
    EXPECT_EQ(log->count(QStringLiteral("heartbeat RTT push ignored")), 0);
}

} // namespace
