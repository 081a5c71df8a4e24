#pragma once

#include "core/unaskedbyteslog.h"
#include "receiverview/airplay/mirrorstreambuffer.h"

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <memory>

// The reassembly of one receiver's cross-network stream: splits it into
// packets and hands screen and camera packets (256, 257, 512, 513) to the
// video callback, sound (514) to the audio callback with selector 4, and
// drops 0, 1, 2, 5 and 4096. Any other type stops parsing for good, until
// the handler is replaced. Held bytes survive a reconnect.
//
// What a packet's arrival logs (parameter sets, unknown types, bytes beyond
// the buffer) goes through a rate-bounded log: a receiver may send such
// packets without end.
//
// parse() runs on the client's thread; the lock also covers destruction.
class MirrorHandler
{
public:
    using VideoCallback = void (*)(void *context, const QByteArray &host, const char *payload,
                                   int length, int type);
    using AudioCallback = void (*)(void *context, const QByteArray &host, const char *payload,
                                   int length, int selector);

    // Throws std::bad_alloc when the buffers cannot be had.
    MirrorHandler(const QString &host, void *context, VideoCallback video, AudioCallback audio);
    ~MirrorHandler();

    // False when a packet can never fit: the held bytes are dropped and the
    // caller drops the connection.
    bool parse(const QByteArray &bytes);
    void clear();
    int used();

    static bool isKnownType(uint16_t type);

private:
    static void deliver(void *self, const uint8_t *payload, int length, uint16_t type);

    QString m_host;
    QByteArray m_hostText;
    void *m_context;
    VideoCallback m_video;
    AudioCallback m_audio;
    QMutex m_lock;
    std::unique_ptr<MirrorStreamBuffer> m_buffer;
    UnaskedBytesLog m_packetLog{"ovela mirror handler:", LogLevel::Debug};
};
