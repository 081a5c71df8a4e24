#include "tests/support/scriptedhttpserver.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>
#include <zlib.h>

struct ScriptedHttpServer::Connection {
    QTcpSocket *socket = nullptr;
    QByteArray input;
    bool answered = false;
    bool encrypted = false;
    ScriptedReply reply;
    QByteArray payload;
    qint64 sent = 0;
    bool stalled = false;
};

QByteArray ScriptedRequest::header(const QByteArray &lowerCaseName) const
{
    for (const auto &header : headers) {
        if (header.first == lowerCaseName) {
            return header.second;
        }
    }
    return QByteArray();
}

bool ScriptedRequest::hasHeader(const QByteArray &lowerCaseName) const
{
    for (const auto &header : headers) {
        if (header.first == lowerCaseName) {
            return true;
        }
    }
    return false;
}

ScriptedHttpServer::ScriptedHttpServer(QObject *parent) : QTcpServer(parent) {}

ScriptedHttpServer::~ScriptedHttpServer()
{
    close();
}

bool ScriptedHttpServer::listenOn(const char *address)
{
    return listen(QHostAddress(QString::fromLatin1(address)), 0);
}

bool ScriptedHttpServer::listenTlsOn(const char *address, const QSslCertificate &certificate,
                                     const QSslKey &key)
{
    m_tls = true;
    m_certificate = certificate;
    m_key = key;
    return listenOn(address);
}

void ScriptedHttpServer::serveFile(const ScriptedFile &file)
{
    setHandler([file](const ScriptedRequest &request) { return fileReply(request, file); });
}

QString ScriptedHttpServer::url(const QString &path) const
{
    return QStringLiteral("%1://%2:%3%4")
        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"), serverAddress().toString(),
             QString::number(serverPort()), path);
}

int ScriptedHttpServer::requestCount(const QByteArray &method) const
{
    int count = 0;
    for (const ScriptedRequest &request : m_requests) {
        count += request.method == method ? 1 : 0;
    }
    return count;
}

void ScriptedHttpServer::incomingConnection(qintptr descriptor)
{
    auto *connection = new Connection;
    QTcpSocket *socket = nullptr;
    if (m_tls) {
        auto *ssl = new QSslSocket(this);
        ssl->setSocketDescriptor(descriptor);
        ssl->setLocalCertificate(m_certificate);
        ssl->setPrivateKey(m_key);
        ssl->setPeerVerifyMode(QSslSocket::VerifyNone);
        connect(ssl, &QSslSocket::encrypted, this, [connection] { connection->encrypted = true; });
        ssl->startServerEncryption();
        socket = ssl;
    } else {
        socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
    }
    connection->socket = socket;
    connect(socket, &QTcpSocket::readyRead, this, [this, connection] { readRequest(connection); });
    connect(socket, &QTcpSocket::disconnected, this, [this, connection] {
        if (m_tls && !connection->encrypted) {
            ++m_failedHandshakes;
        }
        connection->socket->deleteLater();
        delete connection;
    });
}

void ScriptedHttpServer::readRequest(Connection *connection)
{
    connection->input += connection->socket->readAll();
    if (connection->answered) {
        return;
    }
    const int headEnd = connection->input.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        return;
    }
    ScriptedRequest request;
    const QList<QByteArray> lines = connection->input.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    qint64 length = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon > 0) {
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name == "content-length") {
                length = value.toLongLong();
            }
        }
    }
    if (connection->input.size() - headEnd - 4 < length) {
        return;
    }
    request.body = connection->input.mid(headEnd + 4, int(length));
    connection->answered = true;
    m_requests.append(request);
    ScriptedReply reply;
    if (m_handler) {
        reply = m_handler(request);
    } else {
        reply.status = 404;
        reply.reason = "Not Found";
    }
    sendReply(connection, reply, request.method == "HEAD");
}

void ScriptedHttpServer::sendReply(Connection *connection, const ScriptedReply &reply,
                                   bool headOnly)
{
    if (reply.silent) {
        return;
    }
    connection->reply = reply;
    connection->payload = headOnly ? QByteArray() : reply.body;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reply.reason + "\r\n";
    for (const auto &header : reply.headers) {
        head += header.first + ": " + header.second + "\r\n";
    }
    if (reply.chunked) {
        head += "Transfer-Encoding: chunked\r\n";
    } else if (reply.sendLength) {
        const qint64 length = reply.declaredLength >= 0 ? reply.declaredLength : reply.body.size();
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    connection->socket->write(head);
    if (headOnly) {
        connection->socket->disconnectFromHost();
        return;
    }
    sendBody(connection);
}

void ScriptedHttpServer::sendBody(Connection *connection)
{
    const ScriptedReply &reply = connection->reply;
    const qint64 size = connection->payload.size();
    qint64 stop = size;
    if (reply.cutAfter >= 0) {
        stop = qMin(stop, reply.cutAfter);
    }
    if (reply.stallAfter >= 0 && !connection->stalled && reply.stallAfter > connection->sent) {
        stop = qMin(stop, reply.stallAfter);
    }
    while (connection->sent < stop) {
        const qint64 piece =
            qMin<qint64>(stop - connection->sent, reply.chunked ? reply.chunkSize : 65536);
        const QByteArray bytes = connection->payload.mid(int(connection->sent), int(piece));
        if (reply.chunked) {
            connection->socket->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes +
                                      "\r\n");
        } else {
            connection->socket->write(bytes);
        }
        connection->sent += piece;
    }
    if (reply.cutAfter >= 0 && connection->sent >= reply.cutAfter && connection->sent < size) {
        // Cut short: the connection ends before the body does.
        if (reply.cutByReset) {
            reset(connection);
        } else {
            connection->socket->disconnectFromHost();
        }
        return;
    }
    if (connection->sent < size) {
        connection->stalled = true;
        QPointer<QTcpSocket> socket = connection->socket;
        QTimer::singleShot(reply.stallMs, this, [this, socket, connection] {
            if (socket) {
                sendBody(connection);
            }
        });
        return;
    }
    if (reply.chunked) {
        connection->socket->write("0\r\n\r\n");
    }
    connection->socket->disconnectFromHost();
}

void ScriptedHttpServer::reset(Connection *connection)
{
    QTcpSocket *socket = connection->socket;
    auto *ssl = qobject_cast<QSslSocket *>(socket);
    const qint64 pending = socket->bytesToWrite() + (ssl ? ssl->encryptedBytesToWrite() : 0);
    if (pending > 0) {
        // Once our bytes are with the kernel; a reset would drop them here.
        socket->flush();
        QTimer::singleShot(5, this, [this, connection, socket = QPointer<QTcpSocket>(socket)] {
            if (socket) {
                reset(connection);
            }
        });
        return;
    }
    const linger noLinger{1, 0};
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &noLinger,
                 sizeof noLinger);
    socket->abort();
}

ScriptedReply ScriptedHttpServer::fileReply(const ScriptedRequest &request,
                                            const ScriptedFile &file)
{
    ScriptedReply reply;
    QByteArray body = file.content;
    if (!file.acceptRanges.isEmpty()) {
        reply.addHeader("Accept-Ranges", file.acceptRanges);
    }
    if (!file.etag.isEmpty()) {
        reply.addHeader("ETag", file.etag);
    }
    const QByteArray range = request.header("range");
    // A range under an If-Range that names another version: the whole file.
    const bool sameVersion = !request.hasHeader("if-range") || !file.honourIfRange ||
                             request.header("if-range") == file.etag;
    if (!range.isEmpty() && file.honourRanges && sameVersion && range.startsWith("bytes=") &&
        range.endsWith('-')) {
        const qint64 first = range.mid(6, range.size() - 7).toLongLong();
        if (first >= body.size()) {
            reply.status = 416;
            reply.reason = "Range Not Satisfiable";
            reply.addHeader("Content-Range", "bytes */" + QByteArray::number(body.size()));
            return reply;
        }
        reply.status = 206;
        reply.reason = "Partial Content";
        const qint64 shown = first + file.rangeStartShift;
        reply.addHeader("Content-Range", "bytes " + QByteArray::number(shown) + '-' +
                                             QByteArray::number(body.size() - 1) + '/' +
                                             QByteArray::number(body.size()));
        body = body.mid(int(first));
    }
    if (file.gzipWhenAsked && request.header("accept-encoding").contains("gzip")) {
        body = gzip(body);
        reply.addHeader("Content-Encoding", "gzip");
    }
    reply.body = body;
    reply.chunked = file.chunked;
    reply.sendLength = file.sendLength;
    if (request.method == "GET") {
        reply.cutAfter = file.cutAfter;
        reply.cutByReset = file.cutByReset;
        reply.stallAfter = file.stallAfter;
        reply.stallMs = file.stallMs;
    }
    return reply;
}

QByteArray ScriptedHttpServer::gzip(const QByteArray &bytes)
{
    z_stream stream{};
    // 31: the deflate window with a gzip wrapper.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&stream, uLong(bytes.size()))) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(int(stream.total_out));
    deflateEnd(&stream);
    return out;
}
