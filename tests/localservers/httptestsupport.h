#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <string>

struct mg_context;

// A file server on a loopback address of its own, with the client's settings
// (empty root); stopped, with every thread joined, when it goes.
class HttpTestServer
{
public:
    explicit HttpTestServer(const char *address = "127.0.37.1");
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer &) = delete;
    HttpTestServer &operator=(const HttpTestServer &) = delete;

    // Listens on a free port of the address, as the main window searches one.
    bool listen();

    mg_context *ctx() const { return m_ctx; }
    const char *address() const { return m_address; }
    quint16 port() const { return m_port; }
    // "http://a.b.c.d:port" + target
    QString url(const QByteArray &target) const;

private:
    const char *m_address;
    mg_context *m_ctx = nullptr;
    quint16 m_port = 0;
};

// A port of `address` that nothing listens on just now.
quint16 freePort(const char *address);

// The request target the main window announces for a local file: "/" and the
// path's UTF-8 bytes with all but letters, digits, "-", ".", "_", "~" encoded.
QByteArray announcedTarget(const QString &path);

struct RawReply {
    QByteArray bytes; // everything the server sent before it closed
    int status = 0;   // 0 when no status line came
    QByteArray head;  // status line and headers, through the blank line
    QByteArray body;
    std::map<std::string, std::string> headers; // names in lower case
    bool closed = false;                        // the server closed within the time
    std::string header(const char *name) const;
};

// Splits a reply into status, head, headers and body.
RawReply parseReply(const QByteArray &bytes);

// Sends `request` as it stands and reads until the server closes (at most
// `timeoutMs`). `source` binds the client's end to that address first.
RawReply rawExchange(const char *address, quint16 port, const QByteArray &request,
                     int timeoutMs = 10000, const char *source = nullptr);

// "GET <target> HTTP/1.1" with a Host line and `extra` header lines.
RawReply rawGet(const HttpTestServer &server, const QByteArray &target,
                const QByteArray &extra = QByteArray(), const char *method = "GET");

// A blocking client socket, connected; -1 on failure.
int connectTo(const char *address, quint16 port, const char *source = nullptr);
// Reads until the peer closes or the time runs out; `closed` tells which.
QByteArray readUntilClosed(int fd, int timeoutMs, bool *closed);

// Runs a program with arguments (no shell); its standard output, and the
// exit code in `exitCode` (-1 when it did not finish in time).
QByteArray runProgram(const QString &program, const QStringList &arguments, int *exitCode,
                      int timeoutMs = 30000);
QString pythonProgram();

// Writes a file of `size` patterned bytes and returns its contents.
QByteArray writePatternFile(const QString &path, qint64 size);

// The server's error destination redirected into a file for the test to read.
QString useErrorLogFile(mg_context *ctx);
QByteArray readFile(const QString &path);
