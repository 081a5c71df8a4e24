#pragma once

#include <QByteArray>
#include <QMultiMap>

#include <memory>

class QTcpSocket;
class QTemporaryFile;

// Where the parser stands in one message.
enum RequestState : int {
    AwaitFirstLine = 0, // nothing usable read yet; blank lines are skipped
    AwaitHeader = 1,    // first line accepted; reading header lines
    AwaitBody = 2,      // header block ended; body bytes still expected
    Complete = 3,       // the message is whole
    Aborted = 4,        // the message was refused; nothing more is read
};

// Reads one HTTP/RTSP-style message (first line, header lines, an empty line,
// a body of Content-Length bytes) from a connected socket, one line or one
// body piece per readFromSocket() call, within fixed limits: 16000 bytes for a
// plain message, 1,000,000 for a multipart body (which is spooled to a
// temporary file and not exposed).
//
//   first line      three blank-separated fields ("RTSP/1.0 200 OK")
//   Name: value     header lines, CR LF (or LF) ended
//   <empty line>
//   body            exactly Content-Length bytes
//
// One parser serves one message; it is used on the thread that owns the
// socket. Refusals go to Qt's warning channel, never to the log file.
class HttpRequest
{
public:
    HttpRequest();
    virtual ~HttpRequest();
    HttpRequest(const HttpRequest &) = delete;
    HttpRequest &operator=(const HttpRequest &) = delete;

    // One step of the state machine; reads only bytes already buffered.
    void readFromSocket(QTcpSocket *socket);

    RequestState getStatus() const { return m_status; }
    // The body read so far (the whole body once Complete).
    QByteArray getBody() const { return m_body; }
    // The latest value for the exact (case-sensitive) name, or empty.
    QByteArray getHeader(const QByteArray &name) const;

    static constexpr int kMaxMessageBytes = 16000;
    static constexpr int kMaxMultipartBytes = 1000000;

private:
    void readRequest(QTcpSocket *socket);
    void readHeader(QTcpSocket *socket);
    void readBody(QTcpSocket *socket);
    // Reads up to one line into the line buffer; returns true and the
    // trimmed line once its end has arrived.
    bool takeLine(QTcpSocket *socket, QByteArray *line);
    void endOfHeaders();

    QMultiMap<QByteArray, QByteArray> m_headers;
    QByteArray m_body;
    RequestState m_status = AwaitFirstLine;
    int m_maxSize = kMaxMessageBytes;
    int m_maxMultiPartSize = kMaxMultipartBytes;
    int m_currentSize = 0;
    int m_expectedBodySize = 0;
    QByteArray m_currentHeader;
    QByteArray m_boundary;
    std::unique_ptr<QTemporaryFile> m_tempFile;
    qint64 m_tempFileSize = 0;
    QByteArray m_lineBuffer;
    // A line ended by a CR whose LF had not arrived yet: a leading LF of
    // the next read belongs to that line, not to an empty one.
    bool m_skipLeadingLf = false;
};
