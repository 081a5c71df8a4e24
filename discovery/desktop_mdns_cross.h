#pragma once

#include "discovery/discovereddevice.h"

#include <QMetaObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class qMDNS;

// Cross-network discovery: collects the receivers that the multicast DNS
// listener reports, one entry per address (the latest name wins), and about
// once a second hands everything collected since the last batch over as one
// batch, in ascending address order, each record with an empty sn.
//
// The map holds at most kMaxHosts addresses, and none for longer than a
// batch (about a second); once it is full, each further address heard in
// that time takes a place at random or is dropped, so that every address
// heard has the same chance, whoever came first and however often. What is
// dropped goes through a log of a few lines a second: a LAN that announces
// without end costs bounded memory and bounded batches.
//
// Threads: the object lives on the GUI thread; hostNameFound runs on the
// listener's thread (a direct connection), the body on the object's own
// thread. The address map is shared between the two under its lock; reports
// are collected while paused as well. notifyCrossResults crosses to the
// connected slots as a shared, read-only batch. The thread runs until the object is destroyed,
// whose destructor ends the body and joins it (at most the start-up wait, 2 s).
class desktop_mdns_cross : public QThread
{
    Q_OBJECT
public:
    using SleepFunction = std::function<void(unsigned long ms)>;
    // Addresses held until the next batch, at most.
    static constexpr int kMaxHosts = 256;
    // Addresses remembered as passed over until the next batch, at most.
    static constexpr int kMaxPassedOver = 4096;

    // Creating the first cross discovery brings the listener to life on the
    // calling thread.
    explicit desktop_mdns_cross(qMDNS *listener);
    desktop_mdns_cross();
    ~desktop_mdns_cross() override;

    // Set before startThread(); QThread::msleep by default.
    void setSleepFunction(SleepFunction sleep);

    void startThread();
    // While paused no batch is made; reports keep accumulating.
    void setPaused(bool paused);

signals:
    // A batch, never empty.
    void notifyCrossResults(DiscoveredDeviceBatch devices);

public slots:
    void hostNameFound(QString ip, QString name);

protected:
    void run() override;

private:
    // Everything collected so far as a batch; empties the map.
    std::unique_ptr<DiscoveredDeviceList> takeBatch();

    qMDNS *m_listener = nullptr;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_paused{false};
    // The address map, shared with the listener's connection so that a
    // report under way on its thread never meets a map being destroyed.
    struct HostMap;
    std::shared_ptr<HostMap> m_hosts;
    QMetaObject::Connection m_reports;
    SleepFunction m_sleep;
};
