#pragma once

#include "core/unaskedbyteslog.h"
#include "receiverview/blockingqueue.h"
#include "receiverview/h264decoder.h"
#include "receiverview/videoframe.h"

#include <QByteArray>
#include <QMutex>
#include <QThread>

#include <atomic>

// The screen decoder of the return streams. Transports put packets on their
// own threads; the thread decodes them and emits every picture as
// RenderFrame() on itself (connect it directly: the frame is handed on from
// there). Every parameter-set packet (kind 256 or 512) reopens the decoder,
// discards the packets still waiting and drops the next five pictures.
// The queue holds 5 packets: a put waits while it is full, so a slow decoder
// holds the transport. The destructor stops and joins the thread. A
// receiver may send parameter sets without end: the reset's and the drops'
// debug lines go out a few a second.
class decoderThread : public QThread
{
    Q_OBJECT
public:
    explicit decoderThread(QObject *parent = nullptr);
    ~decoderThread() override;

    // Any thread, several at once. The bytes are copied.
    void putPacket(const char *data, int length, int kind);

signals:
    void RenderFrame(VideoFrame frame);

protected:
    void run() override;

private:
    void handOn(const VideoFrame &frame);

    BlockingQueue<AvPacketPtr> m_queue{5, 0};
    H264Decoder m_decoder;
    // Held while the parameter sets are replaced and the decoder reset.
    QMutex m_resetMutex;
    QByteArray m_parameterSets;
    std::atomic<bool> m_resetPending{true};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_dropCounter{5};
    // Under the reset mutex, and on the decoder's thread.
    UnaskedBytesLog m_resetLog{"decoderThread:", LogLevel::Debug};
    UnaskedBytesLog m_dropLog{"decoderThread:", LogLevel::Debug};
};
