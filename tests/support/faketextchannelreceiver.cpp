/*
 * Runs a small line-based request server on a thread of its own and lets the calling thread script
 * its answers and read back what arrived. The worker owns the sockets: it gathers bytes per
 * connection, cuts complete requests off the front, asks the receiver object for a reply, records
 * the request and then writes the reply. Scripted replies and recordings sit in the receiver
 * object behind one mutex, which both threads take for short spans. start() and stop() do their
 * socket work through blocking calls into the worker's thread.
 */
#include "tests/support/faketextchannelreceiver.h"

#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <QDeadlineTimer>

// The server side, living on the fake's own thread.
class FakeTextChannelWorker : public QObject
{
public:
    explicit FakeTextChannelWorker(FakeTextChannelReceiver *owner) : m_owner(owner) {}

    // Must run on the worker's thread, so that the server and the sockets it accepts are served by
    // that thread's event loop.
    bool listen(const QHostAddress &address, quint16 port, QString *error)
    {
        m_server = new QTcpServer(this);
        QObject::connect(m_server, &QTcpServer::newConnection, this,
                         &FakeTextChannelWorker::acceptAll);
        if (!m_server->listen(address, port)) {
            *error = m_server->errorString();
            return false;
        }
        return true;
    }

    // Runs on the worker's thread while its event loop is still alive, as sockets may only be
    // touched from the thread they live in.
    void shutDown()
    {
        if (m_server) {
            m_server->close();
        }
        // findChildren() returns a list of its own, so the disconnected handlers that abort()
        // triggers can't disturb the loop. Unsent reply data is dropped.
        for (QTcpSocket *socket : findChildren<QTcpSocket *>()) {
            socket->abort();
        }
    }

private:
    void acceptAll()
    {
        // One newConnection signal may stand for several pending connections, hence the loop.
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            socket->setParent(this);
            const int id = m_owner->newConnection();
            // One buffer per connection, kept alive by the lambda: a read may bring half a request
            // or several at once, and the remainder has to survive until the next read.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, id, buffer] {
                const QByteArray bytes = socket->readAll();
                // Recorded before parsing, so receivedBytes() also shows requests that never
                // became complete.
                m_owner->recordBytes(id, bytes);
                buffer->append(bytes);
                serve(socket, id, *buffer);
            });
            // Counts every disconnect of an established connection, including those from
            // closeAfter and shutDown(). deleteLater() is needed because the socket is still
            // emitting its signal here.
            QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_owner->connectionClosed();
                socket->deleteLater();
            });
        }
    }

    // Takes every complete request off the front of the buffer.
    void serve(QTcpSocket *socket, int id, QByteArray &buffer)
    {
        for (;;) {
            const int firstEnd = buffer.indexOf("\r\n");
            if (firstEnd < 0) {
                return;
            }
            const QByteArray command = buffer.left(firstEnd);
            int length = -1;
            const int lines = m_owner->lineCountFor(command);
            // A registered command is measured by counting line ends. With one argument line,
            // "A\r\nB\r\n" has firstEnd 1, the search starts at 3, finds the end at 4, and length
            // becomes 6. With zero lines the command's own line end closes the request.
            if (lines >= 0) {
                int at = firstEnd + 2;
                int found = 0;
                while (found < lines) {
                    const int end = buffer.indexOf("\r\n", at);
                    if (end < 0) {
                        break;
                    }
                    at = end + 2;
                    ++found;
                }
                if (found == lines) {
                    length = at;
                }
            } else {
                // Searched from the start of the buffer, because without arguments the command's
                // own line end is the first half of the terminator: in "getServerInfo\r\n\r\n"
                // both searches give 13, and length is 17.
                const int blank = buffer.indexOf("\r\n\r\n");
                if (blank >= 0) {
                    length = blank + 4;
                }
            }
            if (length < 0) {
                return; // wait for the rest
            }
            FakeTextRequest request;
            request.connection = id;
            request.raw = buffer.left(length);
            request.command = command;
            // Splitting at LF leaves a CR on each line and empty pieces around the terminator;
            // both are stripped, so an empty line never shows up among the arguments.
            const QList<QByteArray> parts = request.raw.mid(firstEnd + 2).split('\n');
            for (QByteArray part : parts) {
                if (part.endsWith('\r')) {
                    part.chop(1);
                }
                if (!part.isEmpty()) {
                    request.arguments.append(part);
                }
            }
            buffer.remove(0, length);
            // The reply is chosen before the request is recorded, so a handler that calls
            // requests() doesn't find the current one there. Recording comes before sending, so a
            // client that has its reply can rely on the request being listed.
            const FakeReply reply = m_owner->replyFor(request);
            m_owner->record(request);
            sendReply(socket, reply, 0);
        }
    }

    // Writes one chunk and schedules itself for the next, so the thread keeps serving other
    // connections during the gap. The QPointer turns null if the socket is deleted meanwhile,
    // which ends the chain.
    void sendReply(QPointer<QTcpSocket> socket, FakeReply reply, int index)
    {
        if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
            return;
        }
        if (index < reply.chunks.size()) {
            socket->write(reply.chunks.at(index));
            // Pushes this chunk out now, so that it isn't merged with the next one.
            socket->flush();
            if (index + 1 < reply.chunks.size()) {
                QTimer::singleShot(reply.gapMs, this, [this, socket, reply, index] {
                    sendReply(socket, reply, index + 1);
                });
                return;
            }
        }
        // Also reached by a reply without chunks, which then closes the connection unanswered.
        // disconnectFromHost() lets pending data go out first.
        if (reply.closeAfter) {
            socket->disconnectFromHost();
        }
    }

    FakeTextChannelReceiver *m_owner;
    QTcpServer *m_server = nullptr;
};

FakeTextChannelReceiver::FakeTextChannelReceiver(const QHostAddress &address, quint16 port)
    : m_address(address), m_port(port), m_passwordConfig(FakeReply::text("nopwd")),
      m_serverInfo(FakeReply::text(R"({"name":"Fake Receiver","feature":"0"})")),
      m_portReport(FakeReply::text(R"({"hasChanged":false})"))
{
}

// The worker calls back into this object, so its thread has to end before the members go.
FakeTextChannelReceiver::~FakeTextChannelReceiver()
{
    stop();
}

// Returns true at once when already running. After a failure everything is torn down again, so
// another call may retry.
bool FakeTextChannelReceiver::start()
{
    if (m_thread) {
        return true;
    }
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("fake-text-channel"));
    m_worker = new FakeTextChannelWorker(this);
    m_worker->moveToThread(m_thread.get());
    // The worker is deleted by its own thread as that thread finishes; nothing else deletes it.
    QObject::connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
    bool listening = false;
    QString error;
    // Blocks until the bind is done, which makes it valid to capture the locals by reference and
    // read them right after.
    QMetaObject::invokeMethod(
        m_worker, [&] { listening = m_worker->listen(m_address, m_port, &error); },
        Qt::BlockingQueuedConnection);
    if (!listening) {
        {
            QMutexLocker lock(&m_mutex);
            m_error = error;
        }
        stop();
    }
    return listening;
}

// The order matters: sockets are closed while the event loop can still run the call, then the loop
// is ended and joined. Calling this from a handler would deadlock, since handlers run on the
// worker's thread. Recordings and connection numbers carry on across a restart.
void FakeTextChannelReceiver::stop()
{
    if (!m_thread) {
        return;
    }
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->shutDown(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    m_thread.reset();
    m_worker = nullptr;
}

QString FakeTextChannelReceiver::errorString() const
{
    QMutexLocker lock(&m_mutex);
    return m_error;
}

void FakeTextChannelReceiver::setPasswordConfigReply(const FakeReply &reply)
{
    QMutexLocker lock(&m_mutex);
    m_passwordConfig = reply;
}

void FakeTextChannelReceiver::setServerInfoReply(const FakeReply &reply)
{
    QMutexLocker lock(&m_mutex);
    m_serverInfo = reply;
}

void FakeTextChannelReceiver::setPortReportReply(const FakeReply &reply)
{
    QMutexLocker lock(&m_mutex);
    m_portReport = reply;
}

void FakeTextChannelReceiver::setAcceptedPasswords(const QStringList &accepted)
{
    QMutexLocker lock(&m_mutex);
    m_accepted = accepted;
}

// An empty optional brings back the comparison with the accepted passwords.
void FakeTextChannelReceiver::setCheckPasswordReply(std::optional<FakeReply> reply)
{
    QMutexLocker lock(&m_mutex);
    m_checkOverride = std::move(reply);
}

void FakeTextChannelReceiver::setSilent(bool silent)
{
    QMutexLocker lock(&m_mutex);
    m_silent = silent;
}

void FakeTextChannelReceiver::setLineCount(const QByteArray &command, int argumentLines)
{
    QMutexLocker lock(&m_mutex);
    m_lineCounts.insert(command, argumentLines);
}

void FakeTextChannelReceiver::setHandler(Handler handler)
{
    QMutexLocker lock(&m_mutex);
    m_handler = std::move(handler);
}

QList<FakeTextRequest> FakeTextChannelReceiver::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

QByteArray FakeTextChannelReceiver::receivedBytes(int connection) const
{
    QMutexLocker lock(&m_mutex);
    return m_bytes.value(connection);
}

int FakeTextChannelReceiver::connectionCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_connections;
}

int FakeTextChannelReceiver::closedConnectionCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_closed;
}

bool FakeTextChannelReceiver::waitForRequests(int count, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&m_mutex);
    while (m_requests.size() < count) {
        // wait() releases the mutex while sleeping, so the worker can record. The deadline is
        // shared by all rounds, so wake-ups don't extend the timeout.
        if (!m_recorded.wait(&m_mutex, deadline)) {
            return m_requests.size() >= count;
        }
    }
    return true;
}

// Order of precedence: silence, then the handler, then the configured replies. A handler that
// returns no value passes the request on to these.
FakeReply FakeTextChannelReceiver::replyFor(const FakeTextRequest &request)
{
    Handler handler;
    {
        QMutexLocker lock(&m_mutex);
        if (m_silent) {
            return FakeReply::none();
        }
        // Copied so that it is called without the mutex held; the handler may then use this
        // object's own locking methods.
        handler = m_handler;
    }
    if (handler) {
        if (std::optional<FakeReply> reply = handler(request)) {
            return *reply;
        }
    }
    QMutexLocker lock(&m_mutex);
    if (request.command == "GETPASSWORDCONFIG") {
        return m_passwordConfig;
    }
    if (request.command == "getServerInfo") {
        return m_serverInfo;
    }
    if (request.command == "getListenedPort") {
        return m_portReport;
    }
    if (request.command == "CHECKPASSWORD") {
        if (m_checkOverride) {
            return *m_checkOverride;
        }
        // Only the first argument line is checked, and it must match an accepted entry exactly,
        // case included.
        const QString text = request.arguments.isEmpty()
                                 ? QString()
                                 : QString::fromLocal8Bit(request.arguments.first());
        return FakeReply::text(m_accepted.contains(text) ? "success" : "failed");
    }
    return FakeReply::none(); // goodbye and the other commands need no answer
}

int FakeTextChannelReceiver::lineCountFor(const QByteArray &command) const
{
    QMutexLocker lock(&m_mutex);
    // -1 marks an unregistered command, which ends at its empty line; 0 is a valid count.
    return m_lineCounts.value(command, -1);
}

void FakeTextChannelReceiver::record(const FakeTextRequest &request)
{
    QMutexLocker lock(&m_mutex);
    m_requests.append(request);
    m_recorded.wakeAll();
}

void FakeTextChannelReceiver::recordBytes(int connection, const QByteArray &bytes)
{
    QMutexLocker lock(&m_mutex);
    m_bytes[connection] += bytes;
}

int FakeTextChannelReceiver::newConnection()
{
    QMutexLocker lock(&m_mutex);
    return ++m_connections;
}

void FakeTextChannelReceiver::connectionClosed()
{
    QMutexLocker lock(&m_mutex);
    ++m_closed;
}
