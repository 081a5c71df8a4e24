/*
 * Runs a file server on loopback and talks to it over plain sockets, so tests see the exact bytes
 * of a reply. A server gets a port from freePort when it listens; after that rawGet builds a
 * request, rawExchange connects, sends and reads until the peer closes, and parseReply splits what
 * arrived. Failures come back as values such as -1, status 0 or empty bytes, which the calling
 * test has to check. The remaining helpers run programs and create or read files.
 */
#include "tests/localservers/httptestsupport.h"

#include "localservers/httpserver/httpserver.h"
#include "tests/support/testenvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

// Keeps the pointer, not a copy, so the address text must outlive the server.
HttpTestServer::HttpTestServer(const char *address) : m_address(address), m_ctx(mg_start())
{
    if (m_ctx != nullptr) {
        mg_set_option(m_ctx, "root", "");
    }
}

HttpTestServer::~HttpTestServer()
{
    mg_stop(m_ctx);
}

// Stays false without a context. Until it succeeds m_port is 0, so url() is of use only
// afterwards.
bool HttpTestServer::listen()
{
    // Another process may take a port between the look-up and the bind:
    // move on to another one, as the main window does.
    for (int attempt = 0; attempt < 20 && m_ctx != nullptr; ++attempt) {
        const quint16 port = freePort(m_address);
        const QByteArray entry = QByteArray(m_address) + ':' + QByteArray::number(port);
        if (mg_set_option(m_ctx, "ports", entry.constData()) == 1) {
            m_port = port;
            return true;
        }
    }
    return false;
}

QString HttpTestServer::url(const QByteArray &target) const
{
    return QStringLiteral("http://%1:%2").arg(QString::fromLatin1(m_address)).arg(m_port) +
           QString::fromLatin1(target);
}

// Binding to port 0 lets the kernel choose, and getsockname reads the choice back. Closing the
// socket releases the port again, so the number is only a hint until somebody binds it.
quint16 freePort(const char *address)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, address, &local.sin_addr);
    bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof(local));
    socklen_t length = sizeof(local);
    getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length);
    close(fd);
    return ntohs(local.sin_port);
}

// The slashes of the path are encoded too: "/tmp/a b" becomes "/%2Ftmp%2Fa%20b".
QByteArray announcedTarget(const QString &path)
{
    return "/" + path.toUtf8().toPercentEncoding();
}

// Lowers the name because parseReply stores its keys that way. A missing header and one with an
// empty value both give an empty string.
std::string RawReply::header(const char *name) const
{
    std::string key = name;
    std::transform(key.begin(), key.end(), key.begin(), ::tolower);
    const auto found = headers.find(key);
    return found == headers.end() ? std::string() : found->second;
}

// Without "HTTP/" at the start or a blank line, only `bytes` is filled and status stays 0. The
// body is kept as received, with no transfer encoding undone.
RawReply parseReply(const QByteArray &bytes)
{
    RawReply reply;
    reply.bytes = bytes;
    const int end = bytes.indexOf("\r\n\r\n");
    if (!bytes.startsWith("HTTP/") || end < 0) {
        return reply;
    }
    reply.head = bytes.left(end + 4);
    reply.body = bytes.mid(end + 4);
    const QList<QByteArray> lines = bytes.left(end).split('\n');
    const QList<QByteArray> statusLine = lines.front().split(' ');
    // "HTTP/1.1 206 Partial Content" splits at the spaces, and the second piece gives 206.
    reply.status = statusLine.size() > 1 ? statusLine[1].toInt() : 0;
    for (int i = 1; i < lines.size(); ++i) {
        // Splitting at '\n' leaves a '\r' on the line, which trimmed() removes. Only the first
        // colon separates, so "Host: a:80" keeps "a:80" as its value; a repeated header keeps its
        // last value.
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        if (colon > 0) {
            reply.headers[line.left(colon).toLower().toStdString()] =
                line.mid(colon + 1).trimmed().toStdString();
        }
    }
    return reply;
}

int connectTo(const char *address, quint16 port, const char *source)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0 here, so the kernel picks the client's port while the address is the one
    // asked for.
    if (source != nullptr) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, source, &local.sin_addr);
        if (bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof(local)) != 0) {
            close(fd);
            return -1;
        }
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    inet_pton(AF_INET, address, &remote.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&remote), sizeof(remote)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

QByteArray readUntilClosed(int fd, int timeoutMs, bool *closed)
{
    QByteArray bytes;
    QElapsedTimer timer;
    timer.start();
    *closed = false;
    char buffer[65536];
    while (timer.elapsed() < timeoutMs) {
        pollfd wait{fd, POLLIN, 0};
        // The wait is at least 1 ms because a negative timeout would make poll block without end.
        // A timeout or an interrupted poll goes back to the loop condition, which checks the
        // clock.
        if (poll(&wait, 1, static_cast<int>(std::max<qint64>(1, timeoutMs - timer.elapsed()))) <=
            0) {
            continue;
        }
        const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        // Zero is an orderly close; an error such as a reset also counts as closed. Bytes read
        // earlier are still returned.
        if (n <= 0) {
            *closed = true;
            break;
        }
        bytes.append(buffer, static_cast<int>(n));
    }
    return bytes;
}

RawReply rawExchange(const char *address, quint16 port, const QByteArray &request, int timeoutMs,
                     const char *source)
{
    const int fd = connectTo(address, port, source);
    if (fd < 0) {
        return RawReply();
    }
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the test process.
    send(fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL);
    bool closed = false;
    const QByteArray bytes = readUntilClosed(fd, timeoutMs, &closed);
    close(fd);
    RawReply reply = parseReply(bytes);
    // Set after parsing, since parseReply returns a fresh reply that knows nothing of the
    // connection.
    reply.closed = closed;
    return reply;
}

RawReply rawGet(const HttpTestServer &server, const QByteArray &target, const QByteArray &extra,
                const char *method)
{
    // Each line in `extra` must bring its own "\r\n", as in "Range: bytes=0-9\r\n", because the
    // blank line that ends the head follows directly.
    const QByteArray request = QByteArray(method) + ' ' + target +
                               " HTTP/1.1\r\nHost: " + server.address() + "\r\n" + extra + "\r\n";
    return rawExchange(server.address(), server.port(), request);
}

QByteArray runProgram(const QString &program, const QStringList &arguments, int *exitCode,
                      int timeoutMs)
{
    QProcess process;
    // Errors go to the test's own stderr, so the returned output holds standard output alone.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    // Also false when the program could not be started, so that case gives -1 as well. A crash
    // does too, further down.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        *exitCode = -1;
        return process.readAllStandardOutput();
    }
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

QString pythonProgram()
{
    // Debian's own interpreter (the install script's package) starts fastest;
    // a version manager's shim on PATH adds a second or more to every start.
    const QString system = QStringLiteral("/usr/bin/python3");
    return QFileInfo(system).isExecutable()
               ? system
               : QStandardPaths::findExecutable(QStringLiteral("python3"));
}

QByteArray writePatternFile(const QString &path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray bytes(static_cast<int>(size), '\0');
    // The size goes into the seed: equal sizes give equal bytes on every run, while different
    // sizes start from different states.
    quint32 state = 0x12345678u ^ static_cast<quint32>(size);
    for (qint64 i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        // Takes the top byte, since the low bits of such a generator repeat after short periods.
        bytes[static_cast<int>(i)] = static_cast<char>(state >> 24);
    }
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    return bytes;
}

QString useErrorLogFile(mg_context *ctx)
{
    const QString path = TestEnvironment::privateRoot() + QStringLiteral("/http-errors.log");
    mg_set_option(ctx, "error_log", path.toLocal8Bit().constData());
    return path;
}

// An unreadable file and an empty one look the same to the caller.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
