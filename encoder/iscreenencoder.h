#pragma once

#include <cstdint>

// The caller's output buffer for one compressed picture holds this many bytes.
// Every encoder bounds what it writes by it.
constexpr int kEncoderOutputCapacity = 3145728; // 0x300000

// One compressed video stream (H.264 or HEVC, Annex B byte stream).
//
// Thread: an encoder object is used by one thread at a time; init, encode and
// close run on the same thread. Encoders take no locks.
// Lifetime: construct, init once, header/encode while ready, close, destroy.
// Nothing is re-initialised in place: a new size, bit rate or codec means a
// new object. A frame of another size than the source size given to init must
// never be passed in.
// Return codes: 0 success, negative a failure the caller acts on (it drops the
// encoder). A picture without output is success with the output length left
// as the caller set it (0). The encoder logs its own failures; callers do not
// log them again.
class IScreenEncoder
{
public:
    virtual ~IScreenEncoder() = default;

    // srcWidth/srcHeight: size in pixels of the frames encode() will get.
    // mode: 0 (the only mode). fps: at least 1. bitrate: bits per second,
    // 0 or less for the encoder's default. maxWidth/maxHeight: the largest
    // picture the receiver accepts, in landscape orientation.
    // codec: 0 H.264, 1 HEVC (the software encoders each have their one codec).
    // Returns 0 when ready, negative otherwise.
    virtual int init(int srcWidth, int srcHeight, int mode, int fps, int bitrate, int maxWidth,
                     int maxHeight, int codec) = 0;

    // Copies the stream's parameter sets (start codes included) to out and
    // stores their length; does nothing when either pointer is null. Always 0.
    virtual int header(uint8_t *out, int *outLen) = 0;

    // frame: width x height pixels of 4 bytes (blue, green, red, unused), rows
    // top-down, stride width x 4, of the source size. out: at least
    // kEncoderOutputCapacity bytes. forceKeyFrame non-zero asks for an IDR.
    virtual int encode(uint8_t *frame, uint8_t *out, int *outLen, int forceKeyFrame) = 0;

    virtual int sourceWidth() = 0;
    virtual int sourceHeight() = 0;
    virtual int encodedWidth() = 0;
    virtual int encodedHeight() = 0;

    // Frees every codec resource; always 0. Safe after a failed init and
    // safe to call twice.
    virtual int close() = 0;

protected:
    IScreenEncoder() = default;
    IScreenEncoder(const IScreenEncoder &) = delete;
    IScreenEncoder &operator=(const IScreenEncoder &) = delete;
};
