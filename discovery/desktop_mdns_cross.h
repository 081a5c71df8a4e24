#pragma once

#include "discovery/discovereddevice.h"

#include <QMap>
#include <QMutex>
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
// Threads: the object lives on the GUI thread with the listener, so
// hostNameFound runs there; the body runs on the object's own thread. The
// address map is shared between the two under its lock; reports are
// collected while paused as well. notifyCrossResults crosses to the
// connected slots as a shared, read-only batch. The thread runs until the object is destroyed,
// whose destructor ends the body and joins it (at most the start-up wait, 2 s).
class desktop_mdns_cross : public QThread
{
    Q_OBJECT
public:
    using SleepFunction = std::function<void(unsigned long ms)>;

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
    QMap<QString, QString> m_hosts;
    QMutex m_hostsLock;
    SleepFunction m_sleep;
};
