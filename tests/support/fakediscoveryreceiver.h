#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// A receiver as discovery sees it, for tests inside their own network
// namespace (tests/support/netnamespace.h), where the fixed ports are free:
//
// - broadcast answerer: listens for probes on UDP 48689 of each probe address
//   (255.255.255.255 by default: a second any-address socket on 48689 could
//   take the client's unicast replies) and answers each probe with the set
//   reply, from 127.0.0.5 to 127.0.0.1:48689 (on loopback a probe's sender
//   reads 0.0.0.0, so the client's own address is taken as known);
// - multicast DNS announcer: sends datagrams to 224.0.0.251:5353 from
//   127.0.0.7, and records the responses that others send to the group.
//
// Plain sockets served by a thread of its own, so a test may block while it
// answers. Every method may be called from the test's thread at any time.
class FakeDiscoveryReceiver
{
public:
    struct Probe {
        QHostAddress to; // the probe address it arrived at
        QByteArray bytes;
    };

    static QHostAddress replyAddress();    // 127.0.0.5
    static QHostAddress announceAddress(); // 127.0.0.7

    explicit FakeDiscoveryReceiver(const QList<QHostAddress> &probeAddresses = {
                                       QHostAddress(QHostAddress::Broadcast)});
    ~FakeDiscoveryReceiver();
    FakeDiscoveryReceiver(const FakeDiscoveryReceiver &) = delete;
    FakeDiscoveryReceiver &operator=(const FakeDiscoveryReceiver &) = delete;

    // Binds every socket and starts serving; false with errorString() when a
    // socket cannot be made.
    bool start();
    void stop();
    QString errorString() const { return m_error; }

    // Broadcast answerer. The reply answers every probe; empty: silent
    // (the default).
    void setReply(const QByteArray &reply);
    QList<Probe> probes() const;
    int probeCount() const;
    bool waitForProbes(int count, int timeoutMs) const;
    // One reply datagram now, whether probed or not.
    bool sendReply(const QByteArray &payload) const;
    // The same from another receiver's address (a socket of its own bound
    // to `from`, any of 127.0.0.0/8 in the test's namespace), so that one
    // fake can stand for several receivers in the client's list.
    static bool sendReplyFrom(const QHostAddress &from, const QByteArray &payload);

    // Multicast DNS.
    bool sendMdns(const QByteArray &datagram) const;
    // Responses (response bit set) that others sent to the group.
    QList<QByteArray> mdnsResponses() const;
    bool waitForMdnsResponses(int count, int timeoutMs) const;

    // "Zirvolith516:<name>:8121:25123:56789:sn=0x<feature>:8"
    static QByteArray replyText(const QByteArray &name, quint32 feature);
    // A response whose first record's owner is "<instanceLabel>._raop._tcp.local"
    // (a TXT record holding the family marker, unless withMarker is false).
    static QByteArray raopAnnouncement(const QByteArray &instanceLabel, bool withMarker = true);
    // A query (flags 0) for the A record of host.domain.
    static QByteArray hostQuery(quint16 id, const QByteArray &host, const QByteArray &domain);

private:
    void serve();
    void closeAll();

    const QList<QHostAddress> m_probeAddresses;
    QList<int> m_probeSockets;
    int m_replySocket = -1;
    int m_announceSocket = -1;
    int m_groupSocket = -1;
    QString m_error;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    QByteArray m_reply;
    QList<Probe> m_probes;
    QList<QByteArray> m_responses;

    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
