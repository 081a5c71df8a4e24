#pragma once

#include <QThread>
#include <QVariantMap>

#include <atomic>

// The local stop listener: a thread that takes stop requests from other
// programs on this PC on UDP 48700 (any address, shared with other programs
// that bind it the same way) and raises signalNotifyStatus(38), the main
// window's exit step, once for each accepted request. Only datagrams that
// the loopback interface delivers, from a loopback address or one of the
// PC's own, are taken: those from other machines are dropped, whatever
// sender address they name. The datagram format is in localstopmessage.h.
//
// The socket lives on the listener's own thread, which polls it every
// 100 ms. signalNotifyStatus is emitted from that thread: connect it queued
// (or automatic) to the GUI thread. Each datagram goes to Qt's debug output,
// not the log file; a port that cannot be bound is logged once, at Error,
// and the listener then idles. startReceive() and stop() belong to the
// thread that owns the object.
class LocalCommunicationReceiver : public QThread
{
    Q_OBJECT
public:
    static constexpr quint16 kPort = 48700;
    static constexpr int kExitRequestStatus = 38;

    LocalCommunicationReceiver();
    ~LocalCommunicationReceiver() override;

    void startReceive();
    // Ends the loop and returns once the thread has ended (within one poll).
    void stop();
    // Raises the exit step whatever the map holds.
    void handleStopMessage(const QVariantMap &message);

signals:
    void signalNotifyStatus(int status);

protected:
    void run() override;

private:
    void handleDatagram(const QByteArray &datagram);

    std::atomic<int> m_running{0};
    std::atomic<int> m_stopRequested{0};
    // Nothing in the client pauses the listener; while set, nothing is read.
    std::atomic<int> m_paused{0};
};
