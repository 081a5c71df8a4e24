#pragma once

#include "tests/support/lumapsnr.h"

#include <cstdint>
#include <memory>
#include <vector>

// Decodes what the encoders produce with libavcodec's own h264/hevc decoders
// and checks it against the source pattern.
class StreamDecoder
{
public:
    enum class Codec { H264, Hevc };
    struct Picture {
        int width = 0;
        int height = 0;
        bool isKeyFrame = false;
        std::vector<uint8_t> luma; // width x height, tightly packed
    };

    explicit StreamDecoder(Codec codec);
    ~StreamDecoder();

    bool isOpen() const;
    // One access unit (parameter sets may lead it); decoded pictures are
    // appended to pictures(). False when the decoder rejects the bytes.
    bool decode(const uint8_t *data, int size);
    // Drains what the decoder still holds.
    void flush();
    const std::vector<Picture> &pictures() const { return m_pictures; }

private:
    void receiveAll();
    struct State;
    std::unique_ptr<State> m_state;
    std::vector<Picture> m_pictures;
};

// A moving pattern: gradients plus a bright square that moves with the index.
std::vector<uint8_t> makePatternFrame(int width, int height, int index);

// The source frame's luma at the given size (bilinear), the reference for PSNR.
std::vector<uint8_t> referenceLuma(const std::vector<uint8_t> &bgra, int sourceWidth,
                                   int sourceHeight, int width, int height);
