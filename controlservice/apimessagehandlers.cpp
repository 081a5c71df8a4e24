/*
 * Keeps one handler per socket and admits peers by a random token that it leaves in a file. The
 * constructor makes the token and writes the file; handlerFor then creates handlers on first use
 * and handleDisConnect takes them out. Connection threads share the handler map under the mutex,
 * while token and path do not change after construction.
 */
#include "controlservice/apimessagehandlers.h"

#include "controlservice/apicontroller.h"
#include "controlservice/apimessagehandler.h"
#include "core/exitcleanup.h"
#include "core/loghub.h"
#include "core/runtimedir.h"

#include <QFile>
#include <QHostAddress>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QTcpSocket>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

ApiMessageHandlers::ApiMessageHandlers() : tcprequesthandler(nullptr)
{
    ApiController::instance();
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    m_token = QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex();
    writeTokenFile();
}

ApiMessageHandlers::~ApiMessageHandlers()
{
    if (!m_tokenPath.isEmpty()) {
        ExitCleanup::unregisterFile(m_tokenSlot);
        // Another copy may have written its own token in our file's place
        // since: that one stays.
        QFile file(m_tokenPath);
        // Token and newline are 33 bytes; asking for 34 makes a longer file fail the comparison
        // too.
        if (file.open(QIODevice::ReadOnly) && file.read(m_token.size() + 2) == m_token + '\n') {
            file.close();
            file.remove();
        }
    }
}

void ApiMessageHandlers::writeTokenFile()
{
    const QString path = userRuntimeDir() + QLatin1Char('/') + QLatin1String(kTokenFileName);
    const QByteArray native = QFile::encodeName(path);
    // A file left by an earlier copy is replaced, never written through.
    ::unlink(native.constData());
    // O_EXCL makes open fail if something took the path after the unlink, so the token is not
    // written into a file that already exists.
    const int fd =
        ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        LOG_ERROR() << "ApiMessageHandlers: cannot create" << path << ":" << std::strerror(errno);
        return;
    }
    const QByteArray content = m_token + '\n';
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    ::close(fd);
    if (!written) {
        LOG_ERROR() << "ApiMessageHandlers: cannot write" << path;
        ::unlink(native.constData());
        return;
    }
    // Set only after a complete write: while m_tokenPath is empty, handlerFor hands out an empty
    // token, which no first line can match.
    m_tokenPath = path;
    // Also when the process ends by a signal or by exit().
    m_tokenSlot = ExitCleanup::registerFile(path, content);
}

int ApiMessageHandlers::handlerCount() const
{
    QMutexLocker lock(&mutex);
    return handlers.size();
}

bool ApiMessageHandlers::isAuthenticated(QTcpSocket *socket) const
{
    // The lock is held while the handler is used: handleDisConnect needs it to remove the entry,
    // and deletes only after that.
    QMutexLocker lock(&mutex);
    const ApiMessageHandler *handler = handlers.value(socket);
    return handler && handler->isAuthenticated();
}

ApiMessageHandler *ApiMessageHandlers::handlerFor(QTcpSocket *socket)
{
    QMutexLocker lock(&mutex);
    ApiMessageHandler *&handler = handlers[socket];
    if (!handler) {
        // Made on the connection's thread, which is the caller's.
        handler = new ApiMessageHandler(socket, socket->peerAddress().toString(),
                                        m_tokenPath.isEmpty() ? QByteArray() : m_token);
    }
    return handler;
}

void ApiMessageHandlers::handleMessage(QTcpSocket *socket, QByteArray data)
{
    handlerFor(socket)->handleMessage(data);
}

// Makes the handler if there is none, which starts its token timer; an existing one is kept with
// its state.
void ApiMessageHandlers::resetHandler(QTcpSocket *socket)
{
    LOG_INFO() << "reset handler: " << socket->peerAddress().toString() << " socket: " << socket;
    handlerFor(socket);
}

void ApiMessageHandlers::handleDisConnect(QTcpSocket *socket)
{
    ApiMessageHandler *handler = nullptr;
    {
        QMutexLocker lock(&mutex);
        // Taken out before the delete, so a second call finds nothing and a new socket at the same
        // address gets a fresh handler.
        handler = handlers.take(socket);
    }
    if (handler) {
        LOG_INFO() << "Release handler: " << handler;
        // Later, on its own thread: it may be the caller further up.
        handler->deleteLater();
    }
}
