#include "connection/httprequest.h"

#include "core/loghub.h"

#include <QDir>
#include <QIODevice>
#include <QTemporaryFile>
#include <QtGlobal>

namespace
{
constexpr qint64 kSpoolChunkBytes = 65536;
// A line is looked for in pieces of at most this many bytes, so that a
// message of many short lines costs its length, not its length squared.
constexpr qint64 kLinePieceBytes = 1024;
} // namespace

HttpRequest::HttpRequest() = default;

HttpRequest::~HttpRequest()
{
    if (m_tempFile) {
        m_tempFile->close();
        m_tempFile->remove();
    }
}

QByteArray HttpRequest::getHeader(const QByteArray &name) const
{
    // QMultiMap::value() gives the entry inserted last for the key.
    return m_headers.value(name);
}

void HttpRequest::readFromSocket(QIODevice *socket)
{
    if (!socket) {
        return;
    }
    switch (m_status) {
    case AwaitFirstLine:
        readRequest(socket);
        break;
    case AwaitHeader:
        readHeader(socket);
        break;
    case AwaitBody:
        readBody(socket);
        break;
    case Complete:
    case Aborted:
        break;
    }

    const int limit = m_boundary.isEmpty() ? m_maxSize : m_maxMultiPartSize;
    if (m_currentSize > limit) {
        LOG_WARN() << "HttpRequest: received too many bytes";
        m_status = Aborted;
    }
}

bool HttpRequest::takeLine(QIODevice *socket, QByteArray *line)
{
    // Count the bytes ourselves rather than trusting readLine(maxSize), which
    // reserves a byte for a terminating NUL: the one extra byte allowed here
    // lets the size check see a message that runs past the limit.
    const qint64 allowed = qint64(m_maxSize) - m_currentSize + 1;
    const qint64 available = socket->bytesAvailable();
    if (allowed <= 0 || available <= 0) {
        return false;
    }
    const QByteArray peeked = socket->peek(qMin(qMin(allowed, available), kLinePieceBytes));
    const int lf = peeked.indexOf('\n');
    const qint64 take = lf >= 0 ? lf + 1 : peeked.size();
    const QByteArray chunk = socket->read(take);
    m_currentSize += chunk.size();
    m_lineBuffer.append(chunk);

    // Only the LF ends a line: a CR at the end of a read may be followed by
    // its LF (the blank line's CR LF cut in two) or by more of the line.
    if (!m_lineBuffer.endsWith('\n')) {
        return false; // incomplete: kept for the next call
    }
    *line = m_lineBuffer.trimmed();
    m_lineBuffer.clear();
    return true;
}

void HttpRequest::readRequest(QIODevice *socket)
{
    QByteArray line;
    if (!takeLine(socket, &line) || line.isEmpty()) {
        return;
    }
    // split(' ') keeps the empty fields between two neighbouring blanks.
    if (line.split(' ').size() != 3) {
        LOG_WARN() << "HttpRequest: received broken HTTP request, invalid first line";
        m_status = Aborted;
        return;
    }
    m_status = AwaitHeader;
}

void HttpRequest::readHeader(QIODevice *socket)
{
    QByteArray line;
    if (!takeLine(socket, &line)) {
        return;
    }
    const int colon = line.indexOf(':');
    if (colon > 0) {
        m_currentHeader = line.left(colon);
        m_headers.insert(m_currentHeader, line.mid(colon + 1).trimmed());
    } else if (!line.isEmpty()) {
        // A continuation of the previous header line grows its latest value
        // in place (find() gives the entry inserted last), so a run of
        // continuation lines keeps one copy of the value, not one per line.
        const auto latest = m_headers.find(m_currentHeader);
        if (latest != m_headers.end()) {
            latest.value() += ' ' + line;
        }
    } else {
        endOfHeaders();
    }
}

void HttpRequest::endOfHeaders()
{
    const QByteArray contentType = getHeader("Content-Type");
    if (contentType.startsWith("multipart/form-data")) {
        const int at = contentType.indexOf("boundary=");
        if (at >= 0) {
            m_boundary = contentType.mid(at + int(sizeof("boundary=")) - 1);
            if (m_boundary.size() >= 2 && m_boundary.startsWith('"') && m_boundary.endsWith('"')) {
                m_boundary = m_boundary.mid(1, m_boundary.size() - 2);
            }
        }
    }
    const QByteArray length = getHeader("Content-Length");
    if (!length.isEmpty()) {
        bool ok = false;
        m_expectedBodySize = length.toInt(&ok);
        if (!ok) {
            m_expectedBodySize = 0;
        }
    }
    // A negative length announces nothing to read.
    if (m_expectedBodySize <= 0) {
        m_expectedBodySize = 0;
        m_status = Complete;
    } else if (m_boundary.isEmpty() &&
               qint64(m_currentSize) + m_expectedBodySize > qint64(m_maxSize)) {
        LOG_WARN() << "HttpRequest: expected body is too large";
        m_status = Aborted;
    } else if (!m_boundary.isEmpty() && m_expectedBodySize > m_maxMultiPartSize) {
        LOG_WARN() << "HttpRequest: expected multipart body is too large";
        m_status = Aborted;
    } else {
        m_status = AwaitBody;
    }
}

void HttpRequest::readBody(QIODevice *socket)
{
    if (m_boundary.isEmpty()) {
        const qint64 wanted = qint64(m_expectedBodySize) - m_body.size();
        const QByteArray piece = socket->read(qMin(wanted, socket->bytesAvailable()));
        m_currentSize += piece.size();
        m_body.append(piece);
        if (m_body.size() >= m_expectedBodySize) {
            m_status = Complete;
        }
        return;
    }

    if (!m_tempFile) {
        m_tempFile = std::make_unique<QTemporaryFile>(QDir::tempPath() +
                                                      QStringLiteral("/kivrun-multipart-XXXXXX"));
        if (!m_tempFile->open()) {
            LOG_ERROR() << "HttpRequest: Error writing temp file for multipart body";
            m_status = Aborted;
            return;
        }
    }
    const qint64 wanted = qMin(qint64(m_expectedBodySize) - m_tempFileSize, kSpoolChunkBytes);
    const QByteArray piece = socket->read(qMin(wanted, socket->bytesAvailable()));
    const qint64 written = m_tempFile->write(piece);
    if (written > 0) {
        m_tempFileSize += written;
    }
    if (m_tempFileSize >= m_maxMultiPartSize) {
        LOG_WARN() << "HttpRequest: received too many multipart bytes";
        m_status = Aborted;
    } else if (m_tempFileSize >= m_expectedBodySize) {
        if (!m_tempFile->flush() || m_tempFile->error() != QFileDevice::NoError) {
            LOG_ERROR() << "HttpRequest: Error writing temp file for multipart body";
        }
        m_tempFile->close();
        m_status = Complete;
    }
}
