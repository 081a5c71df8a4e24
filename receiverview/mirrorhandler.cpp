/*
 * Cuts a receiver's byte stream into typed packets and passes their payloads to plain function
 * callbacks. parse() feeds each chunk to a MirrorStreamBuffer, which was given two static
 * functions at construction: isKnownType() to judge a type and deliver() to take a payload, with
 * the handler itself as the context pointer. One non-recursive lock guards the buffer in parse(),
 * clear(), used() and the destructor, so a callback run from within append() must not call these
 * on the same handler.
 */
#include "receiverview/mirrorhandler.h"

#include "core/loghub.h"
#include "session/mirrorpacket.h"

#include <QMutexLocker>

namespace
{
// Goes to the audio callback where the video callback gets the packet's type.
constexpr int kPcmSelector = 4;
}

// Both callbacks must be set, as deliver() calls them untested. The context is only passed back to
// them. The host is converted to local 8-bit text once, not for each packet.
MirrorHandler::MirrorHandler(const QString &host, void *context, VideoCallback video,
                             AudioCallback audio)
    : m_host(host), m_hostText(host.toLocal8Bit()), m_context(context), m_video(video),
      m_audio(audio)
{
    LOG_INFO() << "ovela mirror handler: " << host;
    m_buffer = std::make_unique<MirrorStreamBuffer>(&MirrorHandler::deliver, this,
                                                    &MirrorHandler::isKnownType);
}

MirrorHandler::~MirrorHandler()
{
    // Waits for a parse() running on another thread to leave before the buffer goes.
    QMutexLocker lock(&m_lock);
    LOG_DEBUG() << "clear mirror handler memory of" << m_host;
    m_buffer.reset();
    m_packetLog.flush();
}

// Includes the types that deliver() merely drops. A type added here without a case there would be
// consumed silently.
bool MirrorHandler::isKnownType(uint16_t type)
{
    switch (type) {
    case VideoConfig:
    case VideoFrame:
    case CameraConfig:
    case CameraFrame:
    case ReturnSound:
    case OtherStream0:
    case OtherStream1:
    case OtherStream2:
    case OtherStream5:
    case OtherStream4096:
        return true;
    default:
        return false;
    }
}

void MirrorHandler::deliver(void *self, const uint8_t *payload, int length, uint16_t type)
{
    auto *handler = static_cast<MirrorHandler *>(self);
    const char *bytes = reinterpret_cast<const char *>(payload);
    switch (type) {
    case VideoConfig:
        handler->m_packetLog.note("this is video sps pps len is " + QByteArray::number(length));
        handler->m_video(handler->m_context, handler->m_hostText, bytes, length, type);
        break;
    case CameraConfig:
        handler->m_packetLog.note("this is camera sps pps len is " + QByteArray::number(length));
        handler->m_video(handler->m_context, handler->m_hostText, bytes, length, type);
        break;
    case VideoFrame:
    case CameraFrame:
        handler->m_video(handler->m_context, handler->m_hostText, bytes, length, type);
        break;
    case ReturnSound:
        handler->m_audio(handler->m_context, handler->m_hostText, bytes, length, kPcmSelector);
        break;
    default:
        // 0, 1, 2, 5 and 4096: consumed and dropped.
        break;
    }
}

bool MirrorHandler::parse(const QByteArray &bytes)
{
    QMutexLocker lock(&m_lock);
    if (!m_buffer) {
        LOG_DEBUG() << "ovela mirror handler data free,so return";
        // True, so that the caller does not take this for an overlong packet and drop the
        // connection.
        return true;
    }
    // Read before append() can change it, so the message below gives the fill level that the chunk
    // met.
    const int usedBefore = m_buffer->used();
    switch (m_buffer->append(reinterpret_cast<const uint8_t *>(bytes.constData()), bytes.size())) {
    case MirrorStreamBuffer::Parsed:
        break;
    // Only noted: unlike Overlong, this still returns true and the connection stays up.
    case MirrorStreamBuffer::Dropped: {
        m_packetLog.note(
            QStringLiteral(" data_length + bytes_length > DATA_MEMORY_LEN  %1,data_length %2")
                .arg(bytes.size())
                .arg(usedBefore)
                .toUtf8());
        break;
    }
    case MirrorStreamBuffer::Overlong:
        LOG_WARN() << "ovela mirror handler: packet of" << m_buffer->overlongLength()
                   << "bytes from" << m_host << "can never fit; stream dropped";
        return false;
    }
    uint32_t length = 0;
    uint16_t type = 0;
    // While such a header stays in front, further chunks note it again.
    if (m_buffer->frontHeader(&length, &type) && !isKnownType(type)) {
        m_packetLog.note("Unknow stream type " + QByteArray::number(type) + " payload_length " +
                         QByteArray::number(length));
    }
    return true;
}

// OvelaMirrorManager calls this after parse() has returned false, when the lock is free again, so
// that a new connection does not continue old bytes.
void MirrorHandler::clear()
{
    QMutexLocker lock(&m_lock);
    if (m_buffer) {
        m_buffer->reset();
    }
}

int MirrorHandler::used()
{
    QMutexLocker lock(&m_lock);
    return m_buffer ? m_buffer->used() : 0;
}
