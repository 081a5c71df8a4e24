#pragma once

#include <QApplication>
#include <QByteArray>

class SingleApplicationPrivate;

// The application object, and the guard that tells the first running copy
// (the primary) from later copies. Later copies may run as secondaries and pass
// one short byte message each to the primary over a per-user local socket; the
// primary raises receivedMessage on its GUI thread for every chunk that arrives.
// Everything the guard uses (its socket and the block the copies share) lies
// in the user's own runtime folder, so no other user can take it first or
// hold a start up; no step of it waits without a bound.
class SingleApplication : public QApplication
{
    Q_OBJECT
public:
    enum Option {
        UserOnly = 1,
        AnnounceSecondary = 4,
        // Another copy holds the running-copy gate: this one never serves the
        // key by itself, even where nobody listens yet (a copy that is still
        // starting, or already ending); tryBecomePrimary still may.
        StaySecondary = 8,
    };
    // What became of a message handed to the primary.
    enum class Delivery {
        Taken,         // the primary answered that it took it
        Unanswered,    // a primary runs but did not answer within the wait (busy,
                       // or its queue full): it may still read the message later
        Dropped,       // the primary closed without taking it (it is quitting)
        NobodyListens, // no primary could be reached
    };

    SingleApplication(int &argc, char **argv, bool allowSecondary, int options, int timeoutMs);
    ~SingleApplication() override;

    bool isPrimary() const;
    bool isSecondary() const;
    quint32 instanceId() const;
    // Secondary only: sends one message on a new connection; true only once
    // the primary has said that it took it. False in the primary.
    bool sendMessage(const QByteArray &message, int timeoutMs);
    // The same, telling why a message was not taken. A primary whose queue of
    // waiting connections is full (a burst of starts) is waited for, within
    // the same few seconds as its answer.
    Delivery deliverMessage(const QByteArray &message, int timeoutMs);
    // A secondary takes the guard over once nobody listens on its socket any
    // more (the old primary let it go, or died); a socket that someone
    // listens on is never taken. Returns true when this is primary now.
    bool tryBecomePrimary();
    // The primary is quitting: it stops answering, so that a copy started
    // from now on runs by itself (once this one has let its other gates go)
    // instead of handing its arguments to a copy that is ending. Also done
    // when the application is about to quit.
    void stopServing();

    // The 44-character key that names the guard and opens every connection header.
    static QString instanceKeyName();
    // The local-server name (a per-user socket path) that the primary listens on.
    static QString serverName();
    // The checksum text of a connection header (CRC-16/X.25 in base 256 digits).
    static QByteArray checksumText(const QByteArray &header49);

    // A connection header read from the first bytes of a connection:
    //   key (44, Latin-1) | type 'N', 'R' or 'S' | instance number (4, LE) | checksum text
    struct ConnectionHeader {
        enum Result { Incomplete, Rejected, Accepted } result = Incomplete;
        char type = 0;
        quint32 instanceId = 0;
        int length = 0; // bytes of the header, when accepted
    };
    // Checks the bytes that have arrived so far against the key; Incomplete
    // while they could still become a valid header. Pure.
    static ConnectionHeader readConnectionHeader(const QByteArray &bytes, const QString &key);

signals:
    void instanceStarted();
    void receivedMessage(quint32 instanceId, QByteArray message);

private:
    friend class SingleApplicationPrivate;
    SingleApplicationPrivate *d;
};
