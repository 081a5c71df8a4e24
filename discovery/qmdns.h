#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QHostInfo>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class ChannelReader;
class QThread;
class QUdpSocket;
class UnaskedBytesLog;

// The process-wide multicast DNS endpoint: one UDP socket in 224.0.0.251 and
// one in ff02::fb, both on port 5353. In this client it only listens: it
// reports the receivers whose announcements carry the family marker and name
// a RAOP service instance ("<id>@<name>._raop._tcp.local") through
// hostNameFound. It sends nothing unless a host name is set (setHostName) or
// a lookup is asked for (lookup), and the client does neither.
//
// Thread: the listener and its sockets live on a thread of their own,
// `kv-mdns`, started by the first instance() call and never ended: every
// machine of the LAN may send to 5353, so the window's thread reads none of
// it. Each socket is read through a ChannelReader, a datagram a pass of that
// thread's event loop, the rest in the kernel's receive buffer, which drops
// what it cannot hold. hostNameFound and hostFound are emitted on that
// thread: connect with a direct connection to a receiver that locks, or let
// Qt queue them. hostName(), ttl(), setHostName() and setTTL() may be called
// from any thread; lookup() goes to the listener's thread. Bind and join
// failures are silent: a socket that could not bind or join receives nothing
// and the other one goes on. Datagrams that are dropped leave no log line,
// but for an announcement whose name is past ReceiverName's bounds, refused
// through a log of a few lines a second; the host-name and lookup
// operations log their refusals, as warnings.
class qMDNS : public QObject
{
    Q_OBJECT
public:
    // Created on the first call, on the calling thread; never destroyed.
    static qMDNS *instance();

    // The qualified name the responder answers for (empty: it stays silent).
    QString hostName() const;
    quint32 ttl() const { return m_ttl; }

signals:
    // A receiver called name announced itself from ip (the sender address).
    void hostNameFound(QString ip, QString name);
    // The operating system's answer to a lookup outside ".local".
    void hostFound(QHostInfo &info);
    void test();

public slots:
    // Asks the link for the A and AAAA records of name (".local" names), or
    // the system's resolver for any other name.
    void lookup(QString name);
    // Names outside ".local" that hold a '.' are refused ("Invalid domain name").
    void setHostName(QString name);
    void setTTL(uint ttl);

private slots:
    void readResponse(QByteArray data, QHostAddress &address);
    void readQuery(QByteArray data);
    void sendResponse(ushort query_id);
    void sendPacket(QByteArray data);
    void onHostLookedUp(QHostInfo info);

private:
    qMDNS();
    ~qMDNS() override;
    // On the listener's thread: binds, joins and attaches the readers.
    void openSockets();
    void handleDatagram(ChannelReader *reader, const QByteArray &data);

    std::atomic<quint32> m_ttl{4500};
    mutable QMutex m_hostNameLock;
    QString m_hostName;
    QUdpSocket *m_ipv4Socket = nullptr;
    QUdpSocket *m_ipv6Socket = nullptr;
    std::unique_ptr<ChannelReader> m_ipv4Reader;
    std::unique_ptr<ChannelReader> m_ipv6Reader;
    // The listener's thread's own.
    std::unique_ptr<UnaskedBytesLog> m_refused;
};
