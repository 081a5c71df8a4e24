#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

// One request as the server read it (header names in lower case).
struct ScriptedRequest {
    QByteArray method;
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray header(const QByteArray &lowerCaseName) const;
    bool hasHeader(const QByteArray &lowerCaseName) const;
};

// What the server answers, and how it misbehaves on the way.
struct ScriptedReply {
    void addHeader(const QByteArray &name, const QByteArray &value)
    {
        headers.append(qMakePair(name, value));
    }
    int status = 200;
    QByteArray reason = "OK";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Content-Length as the body's size; or this number instead (a HEAD
    // answer for a file too big to hold); no header when chunked or when
    // sendLength is false.
    bool sendLength = true;
    qint64 declaredLength = -1;
    // Transfer-Encoding: chunked, in chunks of chunkSize bytes.
    bool chunked = false;
    int chunkSize = 1000;
    // The connection ends once this many body bytes are out: closed, or
    // reset (RST) with cutByReset.
    qint64 cutAfter = -1;
    bool cutByReset = false;
    // After this many body bytes the server says nothing for stallMs.
    qint64 stallAfter = -1;
    int stallMs = 0;
    // Nothing is ever sent; the connection stays open until the client goes.
    bool silent = false;
};

// How fileReply serves one file.
struct ScriptedFile {
    ScriptedFile(const QByteArray &bytes = QByteArray()) : content(bytes) {}
    QByteArray content;
    QByteArray acceptRanges = "bytes"; // the header's value; empty: no header
    bool honourRanges = true;          // false: a Range gets the whole file with 200
    QByteArray etag = "\"1\"";         // the version's ETag; empty: none is sent
    bool honourIfRange = true;         // false: a range is sent whatever If-Range names
    qint64 rangeStartShift = 0;        // a 206 whose Content-Range starts elsewhere
    bool gzipWhenAsked = false;        // gzip the body when the client accepts it
    bool chunked = false;
    bool sendLength = true;
    qint64 cutAfter = -1; // applies to GET only
    bool cutByReset = false;
    qint64 stallAfter = -1;
    int stallMs = 0;
};

// An HTTP/1.1 server on a loopback address of the test's own (an ephemeral
// port), plain or over TLS, that answers each request with what the test's
// handler scripts. Every reply closes its connection. It lives on the test's
// thread and works through that thread's event loop, so the test waits with
// waitUntil or QSignalSpy::wait. No proxy is involved: use() sets none.
class ScriptedHttpServer : public QTcpServer
{
    Q_OBJECT
public:
    using Handler = std::function<ScriptedReply(const ScriptedRequest &)>;

    explicit ScriptedHttpServer(QObject *parent = nullptr);
    ~ScriptedHttpServer() override;

    bool listenOn(const char *address);
    // TLS with this certificate and key; the client must trust the certificate.
    bool listenTlsOn(const char *address, const QSslCertificate &certificate, const QSslKey &key);
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Serves one file at every target (HEAD and GET, ranges as set).
    void serveFile(const ScriptedFile &file);

    // "http(s)://address:port" + path
    QString url(const QString &path) const;
    QList<ScriptedRequest> requests() const { return m_requests; }
    int requestCount(const QByteArray &method) const;
    // The TLS handshakes that failed (the client refused the certificate).
    int failedHandshakes() const { return m_failedHandshakes; }

    static ScriptedReply fileReply(const ScriptedRequest &request, const ScriptedFile &file);
    static QByteArray gzip(const QByteArray &bytes);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Connection;
    void readRequest(Connection *connection);
    void sendReply(Connection *connection, const ScriptedReply &reply, bool headOnly);
    void sendBody(Connection *connection);
    void reset(Connection *connection);

    Handler m_handler;
    QList<ScriptedRequest> m_requests;
    bool m_tls = false;
    QSslCertificate m_certificate;
    QSslKey m_key;
    int m_failedHandshakes = 0;
};
