#pragma once

#include "encoder/ffmpegptr.h"
#include "receiverview/videoframe.h"

#include <QMutex>
#include <QObject>

#include <vector>

// The H.264 decoder both return-stream decoder threads use (libavcodec's
// software decoder, send/receive). open() may run on a transport's thread
// while decode() runs on the decoder's thread: one mutex serialises them.
// Nothing is thrown; errors are logged once here.
class H264Decoder : public QObject
{
    Q_OBJECT
public:
    explicit H264Decoder(QObject *parent = nullptr);
    ~H264Decoder() override;

    // (Re)opens the decoder with the stream's parameter sets as extradata
    // (length 0 allowed: the sets then come in band). An open decoder is
    // closed first. False (and "decoder open failed" on the debug output)
    // when libavcodec refuses.
    bool open(const char *parameterSets, int length);
    // Decodes one packet (see makePacket()); true when at least one picture
    // came out. False when the decoder is not open or the bytes yield none.
    bool decode(const AVPacket *packet);
    // The last picture of the last successful decode(), and all of them
    // (a packet yields 0..n pictures).
    VideoFrame frame() const;
    std::vector<VideoFrame> frames() const;

    // A packet holding a copy of the bytes, with the zeroed padding that
    // libavcodec's bitstream readers may read past the end. Null for a
    // negative length or when the allocation fails.
    static AvPacketPtr makePacket(const char *data, int length);

private:
    mutable QMutex m_mutex;
    AvCodecContextPtr m_context;
    AvFramePtr m_picture;
    std::vector<VideoFrame> m_frames;
};
