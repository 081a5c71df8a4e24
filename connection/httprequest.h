#pragma once

#include <QByteArray>
#include <QMultiMap>

#include <memory>

class QIODevice;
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
// A line ends at its LF only, so a message reads the same however the reads
// cut it. One parser serves one message; it is used on the thread that owns
// the socket. Refusals go to Qt's warning channel, never to the log file.
class HttpRequest
{
public:
    HttpRequest();
    virtual ~HttpRequest();
    HttpRequest(const HttpRequest &) = delete;
    HttpRequest &operator=(const HttpRequest &) = delete;

    // One step of the state machine; reads only bytes already buffered.
    // The device is a connected socket (or any sequential device).
    void readFromSocket(QIODevice *socket);

    RequestState getStatus() const { return m_status; }
    // The body read so far (the whole body once Complete).
    QByteArray getBody() const { return m_body; }
    // The latest value for the exact (case-sensitive) name, or empty.
    QByteArray getHeader(const QByteArray &name) const;

    static constexpr int kMaxMessageBytes = 16000;
    static constexpr int kMaxMultipartBytes = 1000000;

private:
    void readRequest(QIODevice *socket);
    void readHeader(QIODevice *socket);
    void readBody(QIODevice *socket);
    // Reads up to one line into the line buffer; returns true and the
    // trimmed line once its LF has arrived.
    bool takeLine(QIODevice *socket, QByteArray *line);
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
};
