#include "discovery/desktop_mdns_cross.h"

#include "core/tickclock.h"
#include "core/unaskedbyteslog.h"
#include "discovery/qmdns.h"

#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QSet>

#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>

namespace
{
constexpr unsigned long kStartupWaitMs = 2000;
constexpr uint32_t kBatchIntervalMs = 900;
constexpr unsigned long kIdleStepMs = 100;
constexpr unsigned long kPausedStepMs = 20;
} // namespace

struct desktop_mdns_cross::HostMap {
    QMutex lock;
    QMap<QString, QString> hosts;
    // Addresses heard since the last batch that hold no place in it: each
    // draws for a place once a batch, however often it is heard.
    QSet<QString> passedOver;
    quint32 drawn = 0;
    // Reports beyond the cap, a few lines a second, under the same lock.
    UnaskedBytesLog dropped{"cross-network discovery: more receivers than it holds, dropped:"};

    // Once the map is full, every address heard since the last batch has the
    // same chance of a place in it (a reservoir sample): a host that
    // announces many addresses first, or often, cannot keep a receiver out.
    void insert(const QString &ip, const QString &name)
    {
        QMutexLocker locker(&lock);
        const auto held = hosts.find(ip);
        if (held != hosts.end()) {
            held.value() = name;
            return;
        }
        if (hosts.size() < kMaxHosts) {
            hosts.insert(ip, name);
            ++drawn;
            return;
        }
        if (passedOver.contains(ip)) {
            dropped.note((ip + QLatin1Char(' ') + name).toUtf8());
            return;
        }
        drawn += drawn < std::numeric_limits<quint32>::max() ? 1 : 0;
        const quint32 place = QRandomGenerator::global()->bounded(drawn);
        QString out = ip;
        if (place < quint32(kMaxHosts)) {
            const auto replaced = std::next(hosts.begin(), int(place));
            out = replaced.key();
            hosts.erase(replaced);
            hosts.insert(ip, name);
        }
        if (passedOver.size() < kMaxPassedOver) {
            passedOver.insert(out);
        }
        dropped.note(out.toUtf8());
    }

    void clearForNextBatch()
    {
        hosts.clear();
        passedOver.clear();
        drawn = 0;
    }
};

desktop_mdns_cross::desktop_mdns_cross(qMDNS *listener)
    : m_listener(listener), m_hosts(std::make_shared<HostMap>()),
      m_sleep([](unsigned long ms) { QThread::msleep(ms); })
{
    setObjectName(QStringLiteral("kv-disc-cross"));
    // Queued to the window's thread: the type must be known by its name.
    qRegisterMetaType<DiscoveredDeviceBatch>("DiscoveredDeviceBatch");
    // Directly on the listener's thread: queued, a flood of announcements
    // would pile up in the window's event queue before the cap could see it.
    m_reports = connect(
        m_listener, &qMDNS::hostNameFound, m_listener,
        [hosts = m_hosts](QString ip, QString name) { hosts->insert(ip, name); },
        Qt::DirectConnection);
}

desktop_mdns_cross::desktop_mdns_cross() : desktop_mdns_cross(qMDNS::instance()) {}

desktop_mdns_cross::~desktop_mdns_cross()
{
    disconnect(m_reports);
    m_running = false;
    wait();
}

void desktop_mdns_cross::setSleepFunction(SleepFunction sleep)
{
    m_sleep = std::move(sleep);
}

void desktop_mdns_cross::startThread()
{
    m_running = true;
    start(QThread::InheritPriority);
}

void desktop_mdns_cross::setPaused(bool paused)
{
    m_paused = paused;
}

void desktop_mdns_cross::hostNameFound(QString ip, QString name)
{
    m_hosts->insert(ip, name);
}

void desktop_mdns_cross::run()
{
    m_sleep(kStartupWaitMs);
    bool hasChecked = false;
    uint32_t lastCheckMs = 0;
    while (m_running) {
        if (m_paused) {
            m_sleep(kPausedStepMs);
            continue;
        }
        // Unsigned difference: correct across the tick counter's wrap.
        if (hasChecked && uint32_t(TickClock::now() - lastCheckMs) <= kBatchIntervalMs) {
            m_sleep(kIdleStepMs);
            continue;
        }
        std::unique_ptr<DiscoveredDeviceList> batch = takeBatch();
        if (!batch->isEmpty()) {
            emit notifyCrossResults(DiscoveredDeviceBatch(std::move(batch)));
        }
        hasChecked = true;
        lastCheckMs = TickClock::now();
    }
}

std::unique_ptr<DiscoveredDeviceList> desktop_mdns_cross::takeBatch()
{
    auto batch = std::make_unique<DiscoveredDeviceList>();
    QMutexLocker lock(&m_hosts->lock);
    for (auto entry = m_hosts->hosts.cbegin(); entry != m_hosts->hosts.cend(); ++entry) {
        batch->append(DiscoveredDevice{entry.value(), entry.key(), QString()});
    }
    m_hosts->clearForNextBatch();
    return batch;
}
