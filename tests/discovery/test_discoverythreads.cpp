// The discovery threads and the multicast DNS listener on real sockets,
// against the fake receiver, inside the test process's own network
// namespace (255.255.255.255 and the groups loop back on lo there).

#include "core/tickclock.h"
#include "discovery/desktop_mdns.h"
#include "discovery/desktop_mdns_cross.h"
#include "discovery/discoveryprobe.h"
#include "discovery/mdnsmessage.h"
#include "discovery/qmdns.h"
#include "tests/support/fakediscoveryreceiver.h"
#include "tests/support/netnamespace.h"
#include "tests/support/waituntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QSignalSpy>
#include <QStringList>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

void PrintTo(const DiscoveredDevice &device, std::ostream *out)
{
    *out << "{" << device.name.toStdString() << ", " << device.ip.toStdString() << ", "
         << device.sn.toStdString() << "}";
}

namespace
{

constexpr int kWaitMs = 10000;

// The one owning slot of a discovery signal, as the main window's will be:
// it takes every batch, keeps a copy with the tick time and thread of its
// arrival, and frees it.
class BatchRecorder : public QObject
{
    Q_OBJECT
public:
    struct Batch {
        DiscoveredDeviceList devices;
        uint32_t tickMs = 0;
        QThread *thread = nullptr;
    };

    int count() const
    {
        QMutexLocker lock(&m_mutex);
        return m_batches.size();
    }
    Batch at(int index) const
    {
        QMutexLocker lock(&m_mutex);
        return m_batches.at(index);
    }

public slots:
    void take(DiscoveredDeviceBatch devices)
    {
        std::function<void()> hook;
        {
            QMutexLocker lock(&m_mutex);
            m_batches.append(Batch{*devices, TickClock::now(), QThread::currentThread()});
            if (m_batches.size() == 1) {
                hook = afterFirst;
            }
        }
        if (hook) {
            hook();
        }
    }

public:
    // Runs in the slot, after the first batch was taken (set before start).
    std::function<void()> afterFirst;

private:
    mutable QMutex m_mutex;
    QList<Batch> m_batches;
};

// A tick clock that the test (or an injected sleep) moves.
class FakeClock
{
public:
    explicit FakeClock(uint32_t startMs) : m_ms(startMs)
    {
        TickClock::setSource([this] { return m_ms.load(); });
    }
    ~FakeClock() { TickClock::reset(); }
    uint32_t now() const { return m_ms.load(); }
    void advance(uint32_t ms) { m_ms += ms; }

private:
    std::atomic<uint32_t> m_ms;
};

// Counts a worker's sleeps by length, so a test can wait for whole passes.
// With a clock, each sleep moves it on by its length and takes only a short
// real pause: the worker's seconds pass in milliseconds, in the same order.
class SleepCounter
{
public:
    explicit SleepCounter(FakeClock *clock = nullptr) : m_clock(clock) {}
    std::function<void(unsigned long)> function()
    {
        return [this](unsigned long ms) {
            if (m_clock) {
                m_clock->advance(uint32_t(ms));
                QThread::usleep(300);
            } else {
                QThread::msleep(ms);
            }
            (ms == 20 ? m_pausedSteps : ms == 100 ? m_idleSteps : m_otherSleeps)++;
        };
    }
    int pausedSteps() const { return m_pausedSteps; }
    int idleSteps() const { return m_idleSteps; }
    int otherSleeps() const { return m_otherSleeps; }

private:
    FakeClock *m_clock;
    std::atomic<int> m_pausedSteps{0};
    std::atomic<int> m_idleSteps{0};
    std::atomic<int> m_otherSleeps{0};
};

const QHostAddress kLimitedBroadcast(QHostAddress::Broadcast);

class BroadcastDiscoveryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KIVRUN_REQUIRE_NET_NAMESPACE();
        receiver = std::make_unique<FakeDiscoveryReceiver>(probeAddresses);
        ASSERT_TRUE(receiver->start()) << receiver->errorString().toStdString();
    }
    void startDiscovery()
    {
        discovery = std::make_unique<desktop_mdns>();
        discovery->setSleepFunction(sleeps.function());
        discovery->setBroadcastSource(broadcastSource);
        QObject::connect(discovery.get(), &desktop_mdns::notifyResults, &recorder,
                         &BatchRecorder::take);
        discovery->startThread();
    }
    // Whole read passes (each ends in a 100 ms sleep) from now on.
    bool waitForIdlePasses(int passes)
    {
        const int target = sleeps.idleSteps() + passes;
        return waitUntil([&] { return sleeps.idleSteps() >= target; });
    }
    bool waitForPausedSteps(int steps)
    {
        const int target = sleeps.pausedSteps() + steps;
        return waitUntil([&] { return sleeps.pausedSteps() >= target; });
    }
    bool waitForProbes(int count) { return receiver->waitForProbes(count, kWaitMs); }

    QList<QHostAddress> probeAddresses{kLimitedBroadcast};
    desktop_mdns::BroadcastSource broadcastSource = [] { return QList<QHostAddress>(); };
    // A fixed clock: only the test lets probe intervals pass.
    FakeClock clock{1000};
    SleepCounter sleeps;
    BatchRecorder recorder;
    std::unique_ptr<FakeDiscoveryReceiver> receiver;
    std::unique_ptr<desktop_mdns> discovery;
};

TEST_F(BroadcastDiscoveryTest, ProbesAtOnceAndListsTheSenderAddress)
{
    receiver->setReply("Zirvolith516:10.9.8.7:8121:25123:56789:sn=0x1f:8");
    startDiscovery();

    // The clock reads 1000 ms: the first pass probes all the same.
    ASSERT_TRUE(waitForProbes(1));
    EXPECT_EQ(receiver->probes().first().bytes, DiscoveryProbe::bytes());

    ASSERT_TRUE(waitUntil([&] { return recorder.count() >= 1; }));
    const BatchRecorder::Batch batch = recorder.at(0);
    // The address is the sender's, whatever the text says.
    const DiscoveredDeviceList expected = {{"10.9.8.7", "127.0.0.5", "0x1f"}};
    EXPECT_EQ(batch.devices, expected);
    EXPECT_EQ(batch.thread, QThread::currentThread()) << "batches arrive on the GUI thread";

    ASSERT_TRUE(waitForIdlePasses(3));
    EXPECT_EQ(receiver->probeCount(), 1) << "the clock stood still";
}

TEST_F(BroadcastDiscoveryTest, OnePassOneBatchAndNoBatchWithoutReplies)
{
    startDiscovery();
    ASSERT_TRUE(waitForProbes(1));
    // The probe came back to the client's own socket; it makes no batch.
    ASSERT_TRUE(waitForIdlePasses(2));
    EXPECT_EQ(recorder.count(), 0);

    // Queued while paused, read in the first pass after it.
    discovery->setPaused(true);
    ASSERT_TRUE(waitForPausedSteps(1));
    for (const QByteArray &payload :
         {QByteArray("Zirvolith516:Box:8121:sn=0x3"), QByteArray("hello"),
          QByteArray("Zirvolith516:Two:1:2:3:sn=0x2:8"),
          QByteArray("Zirvolith516:Box:8121:25123:56789:nokey:8"),
          QByteArray("Zirvolith516:Two:1:2:3:sn=0x2:8")}) {
        ASSERT_TRUE(receiver->sendReply(payload));
    }
    discovery->setPaused(false);
    ASSERT_TRUE(waitUntil([&] { return recorder.count() >= 1; }));
    ASSERT_TRUE(waitForIdlePasses(2));
    ASSERT_EQ(recorder.count(), 1);
    const DiscoveredDeviceList twoReplies = {{"Two", "127.0.0.5", "0x2"},
                                             {"Two", "127.0.0.5", "0x2"}};
    EXPECT_EQ(recorder.at(0).devices, twoReplies);
}

// A LAN that answers faster than the list can take costs a bounded batch a
// round: what is beyond the round's share waits in the kernel for the next.
TEST_F(BroadcastDiscoveryTest, ARoundTakesABoundedShareOfAFlood)
{
    constexpr int kReplies = 150;
    startDiscovery();
    ASSERT_TRUE(waitForProbes(1));
    ASSERT_TRUE(waitForIdlePasses(1));
    discovery->setPaused(true);
    ASSERT_TRUE(waitForPausedSteps(1));
    for (int i = 0; i < kReplies; ++i) {
        ASSERT_TRUE(
            receiver->sendReply("Zirvolith516:R" + QByteArray::number(i) + ":1:2:3:sn=0x2:8"));
    }
    discovery->setPaused(false);
    ASSERT_TRUE(waitUntil([&] {
        int records = 0;
        for (int i = 0; i < recorder.count(); ++i) {
            records += recorder.at(i).devices.size();
        }
        return records >= kReplies;
    }));
    ASSERT_GE(recorder.count(), 3);
    EXPECT_EQ(recorder.at(0).devices.size(), desktop_mdns::kRepliesPerRound);
    int next = 0;
    for (int i = 0; i < recorder.count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(recorder.at(i).devices.size(), desktop_mdns::kRepliesPerRound);
        for (const DiscoveredDevice &device : recorder.at(i).devices) {
            EXPECT_EQ(device.name, "R" + QString::number(next++)) << "in the order sent";
        }
    }
}

// A batch names the senders whose replies answered the probe: a receiver
// that answers each probe and is silent between, never a host that sends
// whenever it likes, and nobody before one whole quiet time was watched.
TEST_F(BroadcastDiscoveryTest, BatchesNameTheSendersThatAnsweredTheProbe)
{
    const QHostAddress flooder(QStringLiteral("127.0.0.66"));
    const QByteArray flood("Zirvolith516:Flood:1:2:3:sn=0x2:8");
    receiver->setReply("Zirvolith516:Answers:1:2:3:sn=0x1:8");
    auto answered = [&](const char *ip) {
        for (int i = 0; i < recorder.count(); ++i) {
            if (recorder.at(i).devices.probeAnswerers.contains(QLatin1String(ip))) {
                return true;
            }
        }
        return false;
    };
    startDiscovery();
    ASSERT_TRUE(waitForProbes(1));
    ASSERT_TRUE(waitUntil([&] { return recorder.count() >= 1; }));
    ASSERT_TRUE(FakeDiscoveryReceiver::sendReplyFrom(flooder, flood));
    ASSERT_TRUE(waitUntil([&] { return recorder.count() >= 2; }));
    EXPECT_FALSE(answered("127.0.0.5")) << "no quiet time watched yet";

    // Between probes only the flood.
    clock.advance(2000);
    ASSERT_TRUE(FakeDiscoveryReceiver::sendReplyFrom(flooder, flood));
    ASSERT_TRUE(waitUntil([&] { return recorder.count() >= 3; }));
    clock.advance(2001);
    ASSERT_TRUE(waitForProbes(2));
    ASSERT_TRUE(waitUntil([&] { return recorder.count() >= 4; }));
    ASSERT_TRUE(FakeDiscoveryReceiver::sendReplyFrom(flooder, flood));
    ASSERT_TRUE(waitUntil([&] { return recorder.count() >= 5; }));
    EXPECT_TRUE(answered("127.0.0.5"));
    EXPECT_FALSE(answered("127.0.0.66"));
}

TEST_F(BroadcastDiscoveryTest, ProbesAfterMoreThanFourSeconds)
{
    startDiscovery();
    ASSERT_TRUE(waitForProbes(1));
    // The probe's time is taken after sending: let the pass end first.
    ASSERT_TRUE(waitForIdlePasses(1));
    clock.advance(4000);
    ASSERT_TRUE(waitForIdlePasses(3));
    EXPECT_EQ(receiver->probeCount(), 1) << "4000 ms is not more than 4000 ms";
    clock.advance(1);
    ASSERT_TRUE(waitForProbes(2));
    ASSERT_TRUE(waitForIdlePasses(3));
    EXPECT_EQ(receiver->probeCount(), 2);
}

TEST_F(BroadcastDiscoveryTest, NoProbeWhilePausedAndOneAtOnceAfter)
{
    startDiscovery();
    ASSERT_TRUE(waitForProbes(1));
    discovery->setPaused(true);
    ASSERT_TRUE(waitForPausedSteps(2));
    clock.advance(10000);
    ASSERT_TRUE(receiver->sendReply("Zirvolith516:Queued:1:2:3:sn=0x9:8"));
    ASSERT_TRUE(waitForPausedSteps(10));
    EXPECT_EQ(receiver->probeCount(), 1);
    EXPECT_EQ(recorder.count(), 0) << "nothing is read while paused";

    discovery->setPaused(false);
    ASSERT_TRUE(waitForProbes(2));
    ASSERT_TRUE(waitUntil([&] { return recorder.count() >= 1; }));
    const DiscoveredDeviceList queued = {{"Queued", "127.0.0.5", "0x9"}};
    EXPECT_EQ(recorder.at(0).devices, queued);
}

class InterfaceBroadcastTest : public BroadcastDiscoveryTest
{
protected:
    InterfaceBroadcastTest()
    {
        probeAddresses = {kLimitedBroadcast, QHostAddress(QStringLiteral("127.255.255.255"))};
        broadcastSource = [] { return QList<QHostAddress>{QHostAddress("127.255.255.255")}; };
    }
};

TEST_F(InterfaceBroadcastTest, ProbesEveryBroadcastAddress)
{
    startDiscovery();
    ASSERT_TRUE(waitForProbes(2));
    QList<QHostAddress> reached;
    for (const FakeDiscoveryReceiver::Probe &probe : receiver->probes()) {
        EXPECT_EQ(probe.bytes, DiscoveryProbe::bytes());
        reached.append(probe.to);
    }
    EXPECT_TRUE(reached.contains(kLimitedBroadcast));
    EXPECT_TRUE(reached.contains(QHostAddress(QStringLiteral("127.255.255.255"))));
}

// The listener reports on its own thread; the spies read on this one.
class ListenerRelay : public QObject
{
    Q_OBJECT
public:
    explicit ListenerRelay(qMDNS *listener)
    {
        connect(listener, &qMDNS::hostNameFound, this, &ListenerRelay::found);
        connect(
            listener, &qMDNS::hostNameFound, this,
            [this](QString, QString) {
                QMutexLocker lock(&m_mutex);
                m_threads.append(QThread::currentThread()->objectName());
            },
            Qt::DirectConnection);
    }
    QStringList threads() const
    {
        QMutexLocker lock(&m_mutex);
        return m_threads;
    }

signals:
    void found(QString ip, QString name);

private:
    mutable QMutex m_mutex;
    QStringList m_threads;
};

class MulticastListenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KIVRUN_REQUIRE_NET_NAMESPACE();
        ASSERT_TRUE(receiver.start()) << receiver.errorString().toStdString();
    }
    FakeDiscoveryReceiver receiver;
};

TEST_F(MulticastListenerTest, ReportsMarkedRaopAnnouncementsInOrder)
{
    ListenerRelay relay(qMDNS::instance());
    QSignalSpy found(&relay, &ListenerRelay::found);
    QByteArray notAQuery = FakeDiscoveryReceiver::raopAnnouncement("x@Flags");
    qToBigEndian<quint16>(0x0100, notAQuery.data() + 2);
    const QList<QByteArray> datagrams = {
        FakeDiscoveryReceiver::raopAnnouncement("abc123@Meeting Room", false),
        FakeDiscoveryReceiver::raopAnnouncement("abc123@Meeting Room"),
        notAQuery,
        FakeDiscoveryReceiver::raopAnnouncement("_raop-only"),
        FakeDiscoveryReceiver::raopAnnouncement("id@Lobby"),
        QByteArray(13, '\x80'),
        FakeDiscoveryReceiver::raopAnnouncement("id@Hall"),
    };
    for (const QByteArray &datagram : datagrams) {
        ASSERT_TRUE(receiver.sendMdns(datagram));
    }
    ASSERT_TRUE(waitUntil([&] { return found.count() >= 3; }));
    const QString sender = FakeDiscoveryReceiver::announceAddress().toString();
    const QList<QList<QVariant>> expected = {
        {sender, QStringLiteral("Meeting Room")},
        {sender, QStringLiteral("Lobby")},
        {sender, QStringLiteral("Hall")},
    };
    EXPECT_EQ(QList<QList<QVariant>>(found), expected);
    // Every machine of the LAN may send to 5353: the window's thread reads none of it.
    EXPECT_EQ(relay.threads(), (QStringList{"kv-mdns", "kv-mdns", "kv-mdns"}));
}

TEST_F(MulticastListenerTest, AnswersAQueryOnlyOnceAHostNameIsSet)
{
    qMDNS *listener = qMDNS::instance();
    // The listener lives as long as the process and a name, once set, can
    // only be replaced: run again, the case starts from a name that is not
    // the one asked for, which must stay as unanswered as no name at all.
    if (!listener->hostName().isEmpty()) {
        listener->setHostName(QStringLiteral("elsewhere"));
    }
    const QString unanswered = listener->hostName();
    ListenerRelay relay(listener);
    QSignalSpy found(&relay, &ListenerRelay::found);
    ASSERT_TRUE(receiver.sendMdns(FakeDiscoveryReceiver::hostQuery(0x1111, "kivrunpc", "local")));
    // The listener reads in order: once this is reported, the query was read.
    ASSERT_TRUE(receiver.sendMdns(FakeDiscoveryReceiver::raopAnnouncement("id@After")));
    ASSERT_TRUE(found.wait(kWaitMs));

    listener->setHostName(QStringLiteral("pc.example.com"));
    EXPECT_EQ(listener->hostName(), unanswered) << "names outside .local are refused";
    listener->setHostName(QStringLiteral("KivrunPC"));
    EXPECT_EQ(listener->hostName(), "KivrunPC.local");
    ASSERT_TRUE(receiver.sendMdns(FakeDiscoveryReceiver::hostQuery(0x2222, "kivrunpc", "local")));
    ASSERT_TRUE(waitUntil([&] { return !receiver.mdnsResponses().isEmpty(); }));

    // Loopback keeps the order: an answer to the first query would come first.
    const QByteArray response = receiver.mdnsResponses().first();
    ASSERT_GE(response.size(), 12 + 16 + 14);
    EXPECT_EQ(qFromBigEndian<quint16>(response.constData()), 0x2222);
    EXPECT_EQ(qFromBigEndian<quint16>(response.constData() + 2), 0x8000);
    EXPECT_EQ(MdnsMessage::decodeName(response.constData(), response.size(), 12), "KivrunPC.local");
    // The A record holds the namespace's only IPv4 address.
    EXPECT_EQ(qFromBigEndian<quint32>(response.constData() + 12 + 16 + 10), 0x7F000001u);
}

class CrossDiscoveryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KIVRUN_REQUIRE_NET_NAMESPACE();
        cross = std::make_unique<desktop_mdns_cross>();
        QObject::connect(cross.get(), &desktop_mdns_cross::notifyCrossResults, &recorder,
                         &BatchRecorder::take, Qt::DirectConnection);
    }
    void startWithFakeTime()
    {
        cross->setSleepFunction(sleeps.function());
        startMs = clock.now();
        cross->startThread();
    }
    bool waitForBatches(int count)
    {
        return waitUntil([&] { return recorder.count() >= count; });
    }

    FakeClock clock{50000};
    SleepCounter sleeps{&clock};
    uint32_t startMs = 0;
    BatchRecorder recorder;
    std::unique_ptr<desktop_mdns_cross> cross;
};

TEST_F(CrossDiscoveryTest, FirstBatchAfterTwoSecondsFromTheListener)
{
    TickClock::reset(); // real time: the listener and the thread as they run
    FakeDiscoveryReceiver receiver;
    ASSERT_TRUE(receiver.start()) << receiver.errorString().toStdString();
    QObject::disconnect(cross.get(), nullptr, &recorder, nullptr);
    QObject::connect(cross.get(), &desktop_mdns_cross::notifyCrossResults, &recorder,
                     &BatchRecorder::take);

    QElapsedTimer sinceStart;
    sinceStart.start();
    cross->startThread();
    ASSERT_TRUE(receiver.sendMdns(FakeDiscoveryReceiver::raopAnnouncement("id@Lobby")));
    ASSERT_TRUE(waitForBatches(1));
    EXPECT_GE(sinceStart.elapsed(), 2000);
    const DiscoveredDeviceList expected = {{"Lobby", "127.0.0.7", ""}};
    EXPECT_EQ(recorder.at(0).devices, expected);
    EXPECT_EQ(recorder.at(0).thread, QThread::currentThread());
}

TEST_F(CrossDiscoveryTest, OneRecordPerAddressInAscendingOrder)
{
    cross->hostNameFound(QStringLiteral("fe80::7"), QStringLiteral("Room Six"));
    cross->hostNameFound(QStringLiteral("10.0.0.7"), QStringLiteral("First"));
    cross->hostNameFound(QStringLiteral("10.0.0.7"), QStringLiteral("Second"));
    cross->hostNameFound(QStringLiteral("10.0.0.7"), QStringLiteral("Room Six"));
    cross->hostNameFound(QStringLiteral("10.0.0.12"), QStringLiteral("Hall"));
    startWithFakeTime();

    ASSERT_TRUE(waitForBatches(1));
    EXPECT_GE(recorder.at(0).tickMs - startMs, 2000u) << "nothing during the first 2000 ms";
    const DiscoveredDeviceList expected = {
        {"Hall", "10.0.0.12", ""},
        {"Room Six", "10.0.0.7", ""},
        {"Room Six", "fe80::7", ""},
    };
    EXPECT_EQ(recorder.at(0).devices, expected);
}

// However many receivers a LAN announces between two batches, the map holds
// a bounded number of addresses, and every address heard has the same chance
// of a place: a host that announces many addresses first, and each of them
// often, does not keep out a receiver that announces once after it.
TEST_F(CrossDiscoveryTest, AFullMapGivesEveryAddressTheSameChance)
{
    constexpr int kFlood = desktop_mdns_cross::kMaxHosts + 44;
    constexpr int kBatches = 40;
    startWithFakeTime();
    int lateListed = 0;
    for (int b = 0; b < kBatches; ++b) {
        cross->setPaused(true);
        const int pausedFrom = sleeps.pausedSteps();
        ASSERT_TRUE(waitUntil([&] { return sleeps.pausedSteps() > pausedFrom; }));
        for (int repeat = 0; repeat < 3; ++repeat) {
            for (int i = 0; i < kFlood; ++i) {
                cross->hostNameFound(QStringLiteral("10.1.%1.%2").arg(i / 200).arg(i % 200),
                                     QStringLiteral("Flood %1").arg(i));
            }
        }
        cross->hostNameFound(QStringLiteral("10.9.9.9"), QStringLiteral("Late"));
        cross->setPaused(false);
        ASSERT_TRUE(waitForBatches(b + 1));
        const DiscoveredDeviceList batch = recorder.at(b).devices;
        ASSERT_EQ(batch.size(), desktop_mdns_cross::kMaxHosts);
        lateListed += batch.contains(DiscoveredDevice{"Late", "10.9.9.9", ""}) ? 1 : 0;
    }
    // 256 places for 301 addresses: about 34 of 40 batches; the first 256
    // alone would be none.
    EXPECT_GE(lateListed, kBatches / 2);
}

TEST_F(CrossDiscoveryTest, BatchesAboutOnceASecondAndOnlyWithReports)
{
    cross->hostNameFound(QStringLiteral("10.0.0.7"), QStringLiteral("Lobby"));
    // A report right after the first batch, from inside its hand-over.
    recorder.afterFirst = [this] {
        cross->hostNameFound(QStringLiteral("10.0.0.8"), QStringLiteral("Hall"));
    };
    startWithFakeTime();
    ASSERT_TRUE(waitForBatches(2));

    // The next check waits for more than 900 ms, in 100 ms steps.
    const uint32_t gapMs = recorder.at(1).tickMs - recorder.at(0).tickMs;
    EXPECT_GT(gapMs, 900u);
    EXPECT_LE(gapMs, 1000u);
    const DiscoveredDeviceList lobby = {{"Lobby", "10.0.0.7", ""}};
    const DiscoveredDeviceList hall = {{"Hall", "10.0.0.8", ""}};
    EXPECT_EQ(recorder.at(0).devices, lobby);
    EXPECT_EQ(recorder.at(1).devices, hall) << "the map was emptied by the first batch";

    // Five quiet seconds of the worker's time: no batch.
    const uint32_t quietFromMs = clock.now();
    ASSERT_TRUE(waitUntil([&] { return clock.now() - quietFromMs > 5000; }));
    EXPECT_EQ(recorder.count(), 2);
}

TEST_F(CrossDiscoveryTest, ReportsWhilePausedComeInTheFirstBatchAfter)
{
    startWithFakeTime();
    ASSERT_TRUE(waitUntil([&] { return sleeps.idleSteps() >= 1; }));
    cross->setPaused(true);
    const int pausedFrom = sleeps.pausedSteps();
    ASSERT_TRUE(waitUntil([&] { return sleeps.pausedSteps() > pausedFrom; }));
    cross->hostNameFound(QStringLiteral("10.0.0.9"), QStringLiteral("Nine"));
    cross->hostNameFound(QStringLiteral("10.0.0.10"), QStringLiteral("Ten"));
    // More than a batch period of paused steps.
    const int stepsNow = sleeps.pausedSteps();
    ASSERT_TRUE(waitUntil([&] { return sleeps.pausedSteps() >= stepsNow + 60; }));
    EXPECT_EQ(recorder.count(), 0);

    // The clock moves only in the worker's sleeps: at most one paused step
    // may still end before the check.
    const uint32_t resumedMs = clock.now();
    cross->setPaused(false);
    ASSERT_TRUE(waitForBatches(1));
    EXPECT_LE(recorder.at(0).tickMs - resumedMs, 20u)
        << "the first check after the pause is at once";
    const DiscoveredDeviceList expected = {{"Ten", "10.0.0.10", ""}, {"Nine", "10.0.0.9", ""}};
    EXPECT_EQ(recorder.at(0).devices, expected);
}

} // namespace

#include "test_discoverythreads.moc"
