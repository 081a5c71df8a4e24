/*
 * Two TCP fakes, one answering header blocks in RTSP style and one answering JSON lines, share a
 * worker class that runs on a thread of its own for each fake. The worker cuts the incoming bytes
 * into requests, records them in the owning fake under that fake's mutex and queues replies, which
 * a timer writes once they are due. Calls that touch sockets are run on the worker's thread while
 * the caller blocks; settings and records go through the mutex. A test can therefore wait for a
 * request without running an event loop for the fake.
 */
#include "tests/support/fakechannelservers.h"

#include "core/jsontext.h"
#include "tests/support/socketflood.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <deque>

namespace
{
// Counts from the first call and serves both fakes, so arrival times, due times and clockMs() can
// be compared with each other.
qint64 monotonicMs()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return clock.elapsed();
}
} // namespace

// The servers' side, living on the fake's own thread. Writes to a connection
// go through a queue of (bytes, due time) so delayed and split replies keep
// their order.
class FakeChannelWorker : public QObject
{
public:
    // One of the two owners is set and the other is null; which one decides how incoming bytes are
    // read and who records them. The server and the timer are not made here, because the
    // constructor still runs on the caller's thread.
    FakeChannelWorker(FakeHeartbeatServer *heartbeat, FakeModeratorServer *moderator)
        : m_heartbeat(heartbeat), m_moderator(moderator)
    {
    }

    // Must run on the worker's thread, since the server and the timer belong to the thread that
    // creates them. Returns the bound port, or 0 when listening failed.
    quint16 listen(const QHostAddress &address, quint16 port)
    {
        m_server = new QTcpServer(this);
        QObject::connect(m_server, &QTcpServer::newConnection, this, &FakeChannelWorker::accept);
        m_pump = new QTimer(this);
        m_pump->setInterval(2);
        QObject::connect(m_pump, &QTimer::timeout, this, &FakeChannelWorker::pump);
        m_pump->start();
        return m_server->listen(address, port) ? m_server->serverPort() : 0;
    }

    void shutDown()
    {
        if (m_server) {
            m_server->close();
        }
        dropAll();
    }

    // Closes each connection at once, without sending what its socket still holds, and forgets the
    // replies that were not yet due. The sockets delete themselves through the disconnected signal
    // connected in accept().
    void dropAll()
    {
        for (auto &connection : m_connections) {
            if (connection.socket) {
                connection.socket->abort();
            }
        }
        m_connections.clear();
    }

    // Floods the newest connection with `pattern` (empty: stops).
    void floodNewest(const QByteArray &pattern)
    {
        m_floodChunk.clear();
        if (pattern.isEmpty() || m_connections.empty()) {
            m_flooded = nullptr;
            return;
        }
        // Only whole patterns are added, so chunks sent one after the other continue the pattern
        // without a break. A pattern of 100000 bytes is taken three times, which makes a chunk of
        // 300000 bytes.
        while (m_floodChunk.size() < kFloodChunk) {
            m_floodChunk += pattern;
        }
        m_flooded = m_connections.back().socket;
        if (m_flooded) {
            // A second flood on the same socket must not connect the signal again, or each write
            // would top up twice.
            QObject::connect(m_flooded, &QTcpSocket::bytesWritten, this,
                             &FakeChannelWorker::topUpFlood, Qt::UniqueConnection);
        }
        topUpFlood();
    }

    // Floods the newest connection through a SocketFlood (empty: stops).
    void socketFloodNewest(const QByteArray &pattern, qint64 limitBytes)
    {
        if (pattern.isEmpty() || m_connections.empty()) {
            m_socketFlood.stop();
            return;
        }
        m_socketFlood.start(m_connections.back().socket, pattern, limitBytes);
    }
    qint64 socketFloodedBytes() const { return m_socketFlood.floodedBytes(); }

    // Queues bytes for the newest connection.
    void queueToNewest(const QByteArray &bytes, qint64 due)
    {
        if (!m_connections.empty()) {
            m_connections.back().pending.push_back({bytes, due});
        }
    }

private:
    struct Pending {
        QByteArray bytes;
        qint64 due = 0;
    };
    // An entry stays in the list after its peer has gone, until dropAll(); only the socket pointer
    // turns null once the socket is deleted. The newest connection is thus the last one accepted,
    // whether or not it is still open.
    struct Connection {
        QPointer<QTcpSocket> socket;
        int id = 0;
        QByteArray buffer;
        std::deque<Pending> pending;
    };

    void accept()
    {
        // One signal may stand for several waiting connections, so all of them are taken.
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            socket->setParent(this);
            Connection connection;
            connection.socket = socket;
            connection.id =
                m_heartbeat ? m_heartbeat->newConnection() : m_moderator->newConnection();
            m_connections.push_back(connection);
            // The entry is looked up by its socket on each signal instead of being captured:
            // dropAll() may have removed it, and then nothing matches.
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                for (auto &c : m_connections) {
                    if (c.socket == socket) {
                        c.buffer.append(socket->readAll());
                        if (m_heartbeat) {
                            serveHeartbeat(c);
                        } else {
                            serveModerator(c);
                        }
                    }
                }
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    // Handles each complete header block in the buffer, so requests that arrive together are
    // answered in order, and a partial one waits for more bytes. No request body is read: whatever
    // follows the blank line counts as the start of the next request.
    void serveHeartbeat(Connection &c)
    {
        for (;;) {
            const int end = c.buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            FakeHeartbeatRequest request;
            request.connection = c.id;
            request.raw = c.buffer.left(end + 4);
            request.receivedMs = monotonicMs();
            c.buffer.remove(0, end + 4);
            const QList<QByteArray> lines = request.raw.left(end).split('\n');
            // Splitting at the line feed leaves a carriage return on the lines, which trimmed()
            // takes off.
            request.firstLine = lines.value(0).trimmed();
            for (int i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines.at(i).trimmed();
                const int colon = line.indexOf(':');
                // Skips lines without a name before the colon. Only the first colon divides, so
                // "Host: a:80" keeps the value "a:80".
                if (colon > 0) {
                    request.headers.insert(line.left(colon), line.mid(colon + 1).trimmed());
                }
            }
            // Recorded before the reply is chosen, so a request that gets no answer is seen by the
            // test as well. A test woken by it may run before the reply has gone out.
            m_heartbeat->record(request);
            const FakeHeartbeatServer::NextReply next = m_heartbeat->takeReply();
            if (!next.answer) {
                continue;
            }
            // The sequence number is echoed because an RTSP client matches a reply to its request
            // by it.
            QByteArray reply = "RTSP/1.0 200 OK\r\nCSeq: " + request.headers.value("CSeq") +
                               "\r\nContent-Length: " + QByteArray::number(next.body.size()) +
                               "\r\n\r\n" + next.body;
            const qint64 due = request.receivedMs + next.delayMs;
            const int splitAt = next.splitAt < 0 ? reply.size() + next.splitAt : next.splitAt;
            // The two parts are queued apart so that the client has to join them. For a reply of
            // 120 bytes, a split at 40 and a gap of 50 ms, 40 bytes are due first and the other 80
            // follow 50 ms later.
            if (splitAt > 0 && splitAt < reply.size()) {
                c.pending.push_back({reply.left(splitAt), due});
                c.pending.push_back({reply.mid(splitAt), due + next.gapMs});
            } else {
                c.pending.push_back({reply, due});
            }
        }
    }

    // Works through each complete line in the buffer and leaves an unfinished one for the next
    // read. A line that is not a JSON object is still recorded, but it holds neither key and so
    // gets no reply.
    void serveModerator(Connection &c)
    {
        for (;;) {
            const int end = c.buffer.indexOf('\n');
            if (end < 0) {
                return;
            }
            const QByteArray line = c.buffer.left(end);
            c.buffer.remove(0, end + 1);
            m_moderator->recordLine(line);
            const QJsonObject object = parseJsonDocument(line).object();
            bool answerInfo = false;
            bool answerHeartbeat = false;
            QJsonObject extra;
            int delay = 0;
            {
                // The settings are copied in one go, so the replies are built without holding up
                // the test's calls. recordLine() has released this same mutex by now; taking it
                // around that call would deadlock.
                QMutexLocker lock(&m_moderator->m_mutex);
                answerInfo = m_moderator->m_answerClientInfo;
                answerHeartbeat = m_moderator->m_answerHeartbeat;
                extra = m_moderator->m_clientInfoExtra;
                delay = m_moderator->m_heartbeatDelay;
            }
            const qint64 now = monotonicMs();
            // The two keys are checked independently: a line that holds both can get two replies,
            // this one first.
            if (object.contains(QStringLiteral("reportClientInfo")) && answerInfo) {
                QJsonObject reply = extra;
                // Inserted after the extra fields, so it replaces an extra field of the same name.
                reply.insert(QStringLiteral("replyClientInfo"), QStringLiteral("N"));
                c.pending.push_back(
                    {QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n', now});
            }
            if (object.contains(QStringLiteral("heartbeat")) && answerHeartbeat) {
                QJsonObject reply;
                // The value goes back as it came, whatever its JSON type, so the client can tell
                // which heartbeat is answered.
                reply.insert(QStringLiteral("replyHeartbeat"), object.value("heartbeat"));
                c.pending.push_back(
                    {QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n', now + delay});
            }
        }
    }

    void topUpFlood()
    {
        // This check also keeps the heartbeat fake's worker away from m_moderator, which is null
        // there: m_flooded is set only by floodNewest(), and only the moderator fake calls that.
        if (!m_flooded || m_floodChunk.isEmpty() ||
            m_flooded->state() != QAbstractSocket::ConnectedState) {
            return;
        }
        // Keeps about 1 MiB waiting in the socket, so a client that reads slowly does not make
        // this process's memory grow. The limit is checked before each chunk and the chunk is not
        // cut: a limit of 1 byte still sends one whole chunk. The counter tells what was handed to
        // the socket, not what the client has read.
        while (m_flooded->bytesToWrite() < kFloodQueued &&
               m_moderator->m_floodedBytes.load() < m_moderator->m_floodLimit) {
            const qint64 written = m_flooded->write(m_floodChunk);
            if (written <= 0) {
                return;
            }
            m_moderator->m_floodedBytes += written;
        }
    }

    // Runs on each tick of the timer, so a reply leaves at the first tick at or after its due
    // time, not exactly on it.
    void pump()
    {
        topUpFlood();
        const qint64 now = monotonicMs();
        for (auto &c : m_connections) {
            // Only the front of the queue is looked at, which keeps the order: a reply due at 1000
            // that stands behind one due at 1500 goes out after it, at 1500.
            while (!c.pending.empty() && c.pending.front().due <= now) {
                if (c.socket && c.socket->state() == QAbstractSocket::ConnectedState) {
                    c.socket->write(c.pending.front().bytes);
                    c.socket->flush();
                }
                // Removed even when the socket is closed, so that the queue of a lost connection
                // empties as its entries fall due.
                c.pending.pop_front();
            }
        }
    }

    FakeHeartbeatServer *m_heartbeat;
    FakeModeratorServer *m_moderator;
    QTcpServer *m_server = nullptr;
    static constexpr int kFloodChunk = 256 * 1024;
    static constexpr qint64 kFloodQueued = 1024 * 1024;
    QPointer<QTcpSocket> m_flooded;
    QByteArray m_floodChunk;
    QTimer *m_pump = nullptr;
    std::deque<Connection> m_connections;
    SocketFlood m_socketFlood{this};
};

namespace
{
// Moves the worker to a new thread and returns once listen() has run there, so the port is known
// when start() returns. The lambda may use this function's locals by reference only because the
// call blocks. On failure the thread is left running, and the caller has to stop it.
template <typename Owner>
bool startWorker(Owner *owner, std::unique_ptr<QThread> &thread, FakeChannelWorker *&worker,
                 FakeChannelWorker *made, const QHostAddress &address, quint16 wanted,
                 quint16 &port, const char *name)
{
    Q_UNUSED(owner)
    thread = std::make_unique<QThread>();
    thread->setObjectName(QString::fromLatin1(name));
    worker = made;
    worker->moveToThread(thread.get());
    // The worker is deleted as its thread finishes, so no one else may delete it.
    QObject::connect(thread.get(), &QThread::finished, worker, &QObject::deleteLater);
    thread->start();
    quint16 bound = 0;
    QMetaObject::invokeMethod(
        worker, [&] { bound = worker->listen(address, wanted); }, Qt::BlockingQueuedConnection);
    port = bound;
    return bound != 0;
}

// The order matters: the sockets are closed on their own thread while its event loop still runs,
// then the loop is ended and waited for, and only then are the pointers cleared. Without a thread
// it does nothing, so stopping twice does no harm.
void stopWorker(std::unique_ptr<QThread> &thread, FakeChannelWorker *&worker)
{
    if (!thread) {
        return;
    }
    FakeChannelWorker *w = worker;
    QMetaObject::invokeMethod(
        w, [w] { w->shutDown(); }, Qt::BlockingQueuedConnection);
    thread->quit();
    thread->wait();
    thread.reset();
    worker = nullptr;
}
} // namespace

// ---- heartbeat ----

void FakeHeartbeatServer::flood(const QByteArray &pattern, qint64 limitBytes)
{
    // There is a worker only between start() and stop(); outside that time the call does nothing.
    if (FakeChannelWorker *w = m_worker) {
        QMetaObject::invokeMethod(
            w, [w, pattern, limitBytes] { w->socketFloodNewest(pattern, limitBytes); },
            Qt::BlockingQueuedConnection);
    }
}

void FakeHeartbeatServer::stopFlood()
{
    // An empty pattern makes the worker stop the flood, so the limit has no meaning here.
    flood(QByteArray(), 0);
}

qint64 FakeHeartbeatServer::floodedBytes() const
{
    FakeChannelWorker *w = m_worker;
    return w ? w->socketFloodedBytes() : 0;
}

FakeHeartbeatServer::FakeHeartbeatServer(const QHostAddress &address, quint16 port)
    : m_address(address), m_wantedPort(port)
{
}

FakeHeartbeatServer::~FakeHeartbeatServer()
{
    stop();
}

bool FakeHeartbeatServer::start()
{
    // A second start leaves the running server and its port as they are.
    if (m_thread) {
        return true;
    }
    if (!startWorker(this, m_thread, m_worker, new FakeChannelWorker(this, nullptr), m_address,
                     m_wantedPort, m_port, "fake-heartbeat")) {
        // Ends the thread that startWorker() left running, so that a later start() begins afresh.
        stop();
        return false;
    }
    return true;
}

void FakeHeartbeatServer::stop()
{
    stopWorker(m_thread, m_worker);
}

qint64 FakeHeartbeatServer::clockMs()
{
    return monotonicMs();
}

void FakeHeartbeatServer::setAnswering(bool answering)
{
    QMutexLocker lock(&m_mutex);
    m_answering = answering;
}

void FakeHeartbeatServer::setReplyBody(const QByteArray &body)
{
    QMutexLocker lock(&m_mutex);
    m_body = body;
}

// Commands queue up and are sent one for each request, in the order they were pushed.
void FakeHeartbeatServer::pushCommand(int command)
{
    QMutexLocker lock(&m_mutex);
    m_commands.append(command);
}

void FakeHeartbeatServer::delayNextReply(int delayMs)
{
    QMutexLocker lock(&m_mutex);
    m_delayNext = delayMs;
}

void FakeHeartbeatServer::splitNextReply(int splitAt, int gapMs)
{
    QMutexLocker lock(&m_mutex);
    m_splitAt = splitAt;
    m_splitGap = gapMs;
}

void FakeHeartbeatServer::dropConnections()
{
    if (FakeChannelWorker *w = m_worker) {
        QMetaObject::invokeMethod(
            w, [w] { w->dropAll(); }, Qt::BlockingQueuedConnection);
    }
}

// Called once for each request, answered or not, so a queued command and a delay are used up even
// while answering is switched off. Reading and resetting under one lock makes a delay hold for a
// single reply.
FakeHeartbeatServer::NextReply FakeHeartbeatServer::takeReply()
{
    QMutexLocker lock(&m_mutex);
    NextReply next;
    next.answer = m_answering;
    next.body = m_body;
    if (!m_commands.isEmpty()) {
        // Takes the place of the set body for this reply only: command 7 gives {"command":7}, and
        // the next reply has the set body again unless another command waits.
        next.body = "{\"command\":" + QByteArray::number(m_commands.takeFirst()) + "}";
    }
    next.delayMs = m_delayNext;
    next.splitAt = m_splitAt;
    next.gapMs = m_splitGap;
    m_delayNext = 0;
    m_splitAt = -1;
    m_splitGap = 0;
    return next;
}

void FakeHeartbeatServer::record(const FakeHeartbeatRequest &request)
{
    QMutexLocker lock(&m_mutex);
    m_requests.append(request);
    m_recorded.wakeAll();
}

// Numbers the connections as they are accepted. The count does not fall when one closes, so a
// number is not used twice, and connectionCount() tells how many there have been, not how many are
// open.
int FakeHeartbeatServer::newConnection()
{
    QMutexLocker lock(&m_mutex);
    return ++m_connections;
}

QList<FakeHeartbeatRequest> FakeHeartbeatServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

int FakeHeartbeatServer::connectionCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_connections;
}

// Blocks the calling thread without running its event loop, so a client that lives on that thread
// makes no progress meanwhile.
bool FakeHeartbeatServer::waitForRequests(int count, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&m_mutex);
    // The mutex is released while waiting, which lets record() add a request. The deadline is
    // fixed before the loop, so requests that come in but do not suffice do not lengthen the wait.
    while (m_requests.size() < count) {
        if (!m_recorded.wait(&m_mutex, deadline)) {
            // Looks once more after the timeout, since a request may have been recorded before the
            // mutex was taken again.
            return m_requests.size() >= count;
        }
    }
    return true;
}

// ---- moderator ----

FakeModeratorServer::FakeModeratorServer(const QHostAddress &address, quint16 port)
    : m_address(address), m_wantedPort(port)
{
}

FakeModeratorServer::~FakeModeratorServer()
{
    stop();
}

bool FakeModeratorServer::start()
{
    if (m_thread) {
        return true;
    }
    if (!startWorker(this, m_thread, m_worker, new FakeChannelWorker(nullptr, this), m_address,
                     m_wantedPort, m_port, "fake-moderator")) {
        stop();
        return false;
    }
    return true;
}

void FakeModeratorServer::stop()
{
    stopWorker(m_thread, m_worker);
}

void FakeModeratorServer::setAnswerClientInfo(bool answer)
{
    QMutexLocker lock(&m_mutex);
    m_answerClientInfo = answer;
}

void FakeModeratorServer::setClientInfoExtra(const QJsonObject &extra)
{
    QMutexLocker lock(&m_mutex);
    m_clientInfoExtra = extra;
}

void FakeModeratorServer::setAnswerHeartbeat(bool answer)
{
    QMutexLocker lock(&m_mutex);
    m_answerHeartbeat = answer;
}

void FakeModeratorServer::setHeartbeatReplyDelayMs(int delayMs)
{
    QMutexLocker lock(&m_mutex);
    m_heartbeatDelay = delayMs;
}

// Adds the newline if it is missing, then queues the line behind replies that still wait, so a
// delayed heartbeat reply holds it back too. With no connection accepted the line is dropped.
void FakeModeratorServer::pushLine(const QByteArray &line)
{
    QByteArray bytes = line;
    if (!bytes.endsWith('\n')) {
        bytes.append('\n');
    }
    if (FakeChannelWorker *w = m_worker) {
        QMetaObject::invokeMethod(
            w, [w, bytes] { w->queueToNewest(bytes, monotonicMs()); },
            Qt::BlockingQueuedConnection);
    }
}

void FakeModeratorServer::pushSplit(const QByteArray &bytes, int splitAt, int gapMs)
{
    if (FakeChannelWorker *w = m_worker) {
        QMetaObject::invokeMethod(
            w,
            [w, bytes, splitAt, gapMs] {
                // Both due times come from one reading of the clock, so they lie exactly gapMs
                // apart. Nothing is added to the bytes: "abcdef" split at 2 goes out as "ab" and
                // then "cdef", without a newline.
                const qint64 now = monotonicMs();
                w->queueToNewest(bytes.left(splitAt), now);
                w->queueToNewest(bytes.mid(splitAt), now + gapMs);
            },
            Qt::BlockingQueuedConnection);
    }
}

void FakeModeratorServer::dropConnections()
{
    if (FakeChannelWorker *w = m_worker) {
        QMetaObject::invokeMethod(
            w, [w] { w->dropAll(); }, Qt::BlockingQueuedConnection);
    }
}

void FakeModeratorServer::flood(const QByteArray &pattern, qint64 limitBytes)
{
    if (FakeChannelWorker *w = m_worker) {
        QMetaObject::invokeMethod(
            w,
            [this, w, pattern, limitBytes] {
                // The counter runs on across floods, so the limit is set from where it stands:
                // after 5000 bytes, a limit of 1000 stops at 6000. It has to be set before
                // floodNewest(), which begins writing at once.
                m_floodLimit = m_floodedBytes.load() + limitBytes;
                w->floodNewest(pattern);
            },
            Qt::BlockingQueuedConnection);
    }
}

void FakeModeratorServer::stopFlood()
{
    flood(QByteArray());
}

qint64 FakeModeratorServer::floodedBytes() const
{
    return m_floodedBytes.load();
}

// Line and time are added under one lock, so the same index in lines() and lineTimesMs() means the
// same line. Two separate calls may still differ in length if a line arrives between them.
void FakeModeratorServer::recordLine(const QByteArray &line)
{
    QMutexLocker lock(&m_mutex);
    m_lines.append(line);
    m_lineTimes.append(FakeHeartbeatServer::clockMs());
    m_recorded.wakeAll();
}

int FakeModeratorServer::newConnection()
{
    QMutexLocker lock(&m_mutex);
    ++m_connections;
    // Lines and connections share one wait condition, so this also wakes tests that wait for
    // lines; they check again and go on waiting.
    m_recorded.wakeAll();
    return m_connections;
}

QList<QByteArray> FakeModeratorServer::lines() const
{
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

QList<qint64> FakeModeratorServer::lineTimesMs() const
{
    QMutexLocker lock(&m_mutex);
    return m_lineTimes;
}

// Parses a copy, so the lock is not held meanwhile. Lines that are not JSON objects are left out,
// so an index here may not match the one in lines().
QList<QJsonObject> FakeModeratorServer::objects() const
{
    QList<QJsonObject> result;
    for (const QByteArray &line : lines()) {
        const QJsonDocument document = parseJsonDocument(line);
        if (document.isObject()) {
            result.append(document.object());
        }
    }
    return result;
}

int FakeModeratorServer::connectionCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_connections;
}

// The predicate runs with the mutex held: it must use only the list it is given, since calling
// lines() or objects() from it would deadlock, and the worker cannot record while it runs.
bool FakeModeratorServer::waitFor(const std::function<bool(const QList<QByteArray> &)> &pred,
                                  int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&m_mutex);
    while (!pred(m_lines)) {
        if (!m_recorded.wait(&m_mutex, deadline)) {
            return pred(m_lines);
        }
    }
    return true;
}

// Looks through all lines recorded so far, so a match that came before the call returns at once.
bool FakeModeratorServer::waitForLineContaining(const QByteArray &part, int timeoutMs) const
{
    return waitFor(
        [&part](const QList<QByteArray> &lines) {
            for (const QByteArray &line : lines) {
                if (line.contains(part)) {
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
}

// Counts connections accepted so far: to wait for a reconnect, ask for one more than
// connectionCount() gave before.
bool FakeModeratorServer::waitForConnections(int count, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&m_mutex);
    while (m_connections < count) {
        if (!m_recorded.wait(&m_mutex, deadline)) {
            return m_connections >= count;
        }
    }
    return true;
}
