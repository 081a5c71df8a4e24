#pragma once

#include "discovery/discovereddevice.h"
#include "discovery/probeanswerwatch.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QUdpSocket;
class UnaskedBytesLog;

// Broadcast discovery (it speaks no multicast DNS despite its name). Its
// thread probes on UDP 48689 at once and then every four seconds, reads the
// receivers' text replies every 100 ms (at most kRepliesPerRound a round,
// the rest left in the kernel) and emits each pass's accepted records as one
// batch, which names the senders whose replies answered its own probe
// (ProbeAnswerWatch). A reply whose name is past ReceiverName's bounds is
// refused through a log of a few lines a second.
//
// Threads: the object lives on the thread that creates it (the GUI thread),
// which calls startThread() once and setPaused() at will; the body owns its
// socket and polls it without an event loop. notifyResults crosses to the
// connected slots as a shared, read-only batch; the body never touches a
// batch after emitting it. The thread runs until the object is destroyed, whose
// destructor ends the body and joins it.
class desktop_mdns : public QThread
{
    Q_OBJECT
public:
    // Datagrams read in one round, at most.
    static constexpr int kRepliesPerRound = 64;

    using BroadcastSource = std::function<QList<QHostAddress>()>;
    using SleepFunction = std::function<void(unsigned long ms)>;

    desktop_mdns();
    ~desktop_mdns() override;

    // Set both before startThread(). The broadcast addresses come from every
    // interface of the PC by default; the sleep is QThread::msleep.
    void setBroadcastSource(BroadcastSource source);
    void setSleepFunction(SleepFunction sleep);

    void startThread();
    // While paused the body neither reads nor sends; replies wait in the
    // socket. Takes effect within one pass (20 to about 100 ms).
    void setPaused(bool paused);

    // Handles one datagram: appends the reply's record (address from the
    // sender, never from the text) and returns true, or drops it; a
    // key=value field without '=' is logged at Debug, a name past its
    // bounds noted in refused (when given). No socket, no thread: callable
    // anywhere.
    static bool handleDatagram(const QByteArray &datagram, const QHostAddress &sender,
                               DiscoveredDeviceList *batch, UnaskedBytesLog *refused = nullptr);

    // The IPv4 broadcast addresses among the entries (whatever the state of
    // their interfaces); entries without one, and IPv6 entries, are skipped.
    static QList<QHostAddress> broadcastTargets(const QList<QNetworkAddressEntry> &entries);
    // broadcastTargets of every address entry of every interface.
    static QList<QHostAddress> interfaceBroadcastAddresses();

signals:
    // A batch, never empty.
    void notifyResults(DiscoveredDeviceBatch devices);

protected:
    void run() override;

private:
    void readReplies(QUdpSocket &socket);
    void sendProbe(QUdpSocket &socket, const QByteArray &probe);

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_paused{false};
    BroadcastSource m_broadcastSource;
    SleepFunction m_sleep;
    // The body's own.
    ProbeAnswerWatch m_answers;
    std::unique_ptr<UnaskedBytesLog> m_refused;
};
