#pragma once

// Owners of the FFmpeg handles that the encoders, the sound paths and the
// decoders keep. The handles are only declared here, so their users' headers
// do not pull in FFmpeg's.

#include <cstdint>
#include <memory>

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;

struct AvCodecContextDeleter {
    void operator()(AVCodecContext *c) const;
};
struct AvFrameDeleter {
    void operator()(AVFrame *f) const;
};
struct AvPacketDeleter {
    void operator()(AVPacket *p) const;
};
struct SwsDeleter {
    void operator()(SwsContext *s) const;
};
struct SwrDeleter {
    void operator()(SwrContext *s) const;
};
struct AvBufferDeleter {
    void operator()(uint8_t *p) const;
};

using AvCodecContextPtr = std::unique_ptr<AVCodecContext, AvCodecContextDeleter>;
using AvFramePtr = std::unique_ptr<AVFrame, AvFrameDeleter>;
using AvPacketPtr = std::unique_ptr<AVPacket, AvPacketDeleter>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsDeleter>;
using SwrContextPtr = std::unique_ptr<SwrContext, SwrDeleter>;
using AvBufferPtr = std::unique_ptr<uint8_t, AvBufferDeleter>;

// A YUV 4:2:0 picture laid over one buffer of ours (av_malloc'ed), as the
// encoders' conversion target. Returns false when an allocation fails.
bool allocateYuvPicture(int width, int height, AvFramePtr &picture, AvBufferPtr &buffer);
// The same picture with its buffer held by the frame, reference-counted: a
// codec given the frame (avcodec_send_frame) refers to the picture instead
// of copying it, and the buffer goes with the last reference. Before writing
// the next picture into it, av_frame_make_writable() (a new buffer only
// while a codec still holds the last picture).
bool allocateSharedYuvPicture(int width, int height, AvFramePtr &picture);

// The BGRA source size to YUV 4:2:0 at the target size, fast bilinear.
SwsContextPtr createBgraToYuvScaler(int sourceWidth, int sourceHeight, int targetWidth,
                                    int targetHeight);

// Converts one packed BGRA frame (stride width x 4) into the planes given.
void scaleBgraFrame(SwsContext *scaler, const uint8_t *frame, int sourceWidth, int sourceHeight,
                    uint8_t *const planes[], const int strides[]);
