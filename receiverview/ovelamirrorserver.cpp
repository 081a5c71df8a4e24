/*
 * Runs one network client for a return stream and passes its video and audio to
 * VideoPreviewServer. startClient() first tears the old client down, then makes a handler with the
 * two callbacks and a manager that feeds it. The manager holds the handler by bare pointer, so the
 * handler must outlive it. The mutex guards only the record of requests, not the client itself.
 */
#include "receiverview/ovelamirrorserver.h"

#include "core/loghub.h"
#include "receiverview/mirrorhandler.h"
#include "receiverview/ovelamirrormanager.h"
#include "receiverview/videopreviewserver.h"

#include <QMutexLocker>

#include <new>

namespace
{
constexpr int kPcmSelector = 4;

// The hub is looked up for every block, so data that arrives while no hub exists is dropped. The
// context pointer is not used.
void toHubVideo(void *, const QByteArray &host, const char *payload, int length, int type)
{
    if (VideoPreviewServer *hub = VideoPreviewServer::existing()) {
        hub->onVideoData(QString::fromLocal8Bit(host), payload, length, type);
    }
}

// The callback's last number is ignored: the hub gets kPcmSelector for every audio block.
void toHubAudio(void *, const QByteArray &host, const char *payload, int length, int)
{
    if (VideoPreviewServer *hub = VideoPreviewServer::existing()) {
        hub->onAudioData(QString::fromLocal8Bit(host), payload, length, kPcmSelector);
    }
}
} // namespace

OvelaMirrorServer::OvelaMirrorServer(QObject *parent)
    : QObject(parent), m_port(OvelaMirrorManager::kDefaultPort),
      m_waitMs(OvelaMirrorManager::kDefaultWaitMs)
{
}

OvelaMirrorServer::~OvelaMirrorServer()
{
    dropClient();
}

void OvelaMirrorServer::setEndpoint(quint16 port, int waitMs)
{
    // Read only when startClient() makes a manager, so a running client keeps its old endpoint.
    m_port = port;
    m_waitMs = waitMs;
}

void OvelaMirrorServer::dropClient()
{
    // The manager's thread is the handler's only reader: it ends first.
    m_manager.reset();
    if (m_handler) {
        m_handler->clear();
        m_handler.reset();
    }
}

void OvelaMirrorServer::startClient(const QString &host)
{
    dropClient();
    {
        // Taken after dropClient(), so that a record() call does not wait for the teardown.
        QMutexLocker lock(&m_mutex);
        ++m_record.starts;
        m_record.lastHost = host;
        m_record.isRunning = true;
    }
    try {
        m_handler = std::make_unique<MirrorHandler>(host, this, &toHubVideo, &toHubAudio);
    } catch (const std::bad_alloc &) {
        LOG_ERROR() << "OvelaMirrorServer: no memory for the stream of" << host;
        return;
    }
    m_manager = std::make_unique<OvelaMirrorManager>(host, m_handler.get(), m_port, m_waitMs);
}

void OvelaMirrorServer::stopClient()
{
    dropClient();
    QMutexLocker lock(&m_mutex);
    // Counts requests, not clients: start, start, stop gives 2 starts and 1 stop, and a stop with
    // no client counts too.
    ++m_record.stops;
    m_record.isRunning = false;
}

OvelaMirrorServer::Record OvelaMirrorServer::record() const
{
    QMutexLocker lock(&m_mutex);
    return m_record;
}
