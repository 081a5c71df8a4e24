/*
 * Turns encoded packets into pictures across two sides: putPacket resets the decoder when due and
 * queues packets, while run takes them off, decodes, and passes each picture to handOn. The
 * pending-reset flag and the drop counter link the two sides.
 */
#include "receiverview/decoderthread.h"

#include "core/loghub.h"
#include "core/tickclock.h"

#include <QMutexLocker>

namespace
{
bool isParameterSets(int kind)
{
    return kind == 256 || kind == 512;
}
} // namespace

decoderThread::decoderThread(QObject *parent) : QThread(parent)
{
    setObjectName(QStringLiteral("kv-screen-dec"));
}

decoderThread::~decoderThread()
{
    // The flag and the queue's stop both end the loop; the join must come before the members that
    // run uses are destroyed.
    m_stop = true;
    m_queue.stop();
    wait();
}

void decoderThread::putPacket(const char *data, int length, int kind)
{
    if (length < 0 || (length > 0 && !data)) {
        return;
    }
    {
        QMutexLocker lock(&m_resetMutex);
        if (isParameterSets(kind)) {
            m_dropCounter = 5;
            m_resetPending = true;
            m_resetLog.note(QByteArrayLiteral("AirPlay reset codec parameter"));
            m_parameterSets = QByteArray(data, length);
        }
        // The flag starts out true, so the first packet opens the decoder whatever its kind.
        if (m_resetPending) {
            m_queue.clear();
            m_decoder.open(m_parameterSets.constData(), m_parameterSets.size());
            m_resetPending = false;
        }
    }
    AvPacketPtr packet = H264Decoder::makePacket(data, length);
    if (packet) {
        m_queue.put(std::move(packet));
    }
}

void decoderThread::run()
{
    while (!m_stop) {
        const uint32_t t0 = TickClock::now();
        AvPacketPtr packet;
        if (!m_queue.take(packet)) {
            break;
        }
        if (!m_decoder.decode(packet.get())) {
            continue;
        }
        // The clock started before the take, so waiting for a packet counts too: 4 ms spent sleeps
        // 6, and 10 or more sleeps none.
        const uint32_t spentMs = TickClock::now() - t0;
        // About 100 pictures a second at most.
        if (spentMs >= 1 && spentMs <= 9) {
            QThread::msleep(10 - spentMs);
        }
        for (const VideoFrame &frame : m_decoder.frames()) {
            handOn(frame);
        }
    }
}

void decoderThread::handOn(const VideoFrame &frame)
{
    // The counter stops at 0 rather than running on below it.
    int count = m_dropCounter.load();
    // A failed exchange reloads count, so a 5 stored meanwhile by putPacket is not overwritten.
    // From 5, the log counts 4 down to 0, and the sixth picture is emitted.
    while (count > 0 && !m_dropCounter.compare_exchange_weak(count, count - 1)) {
    }
    if (count < 1) {
        if (frame.width() > 0 && frame.height() > 0) {
            emit RenderFrame(frame);
        }
        return;
    }
    m_dropLog.note("drop frame " + QByteArray::number(count - 1));
}
