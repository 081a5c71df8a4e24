/*
 * Turns AAC access units back into PCM through one fdk-aac decoder handle, and works out the
 * frequency and level of a tone in such PCM. The constructor opens and configures the decoder,
 * decode() appends each frame's samples to the caller's vector, and measureTone() reads that
 * vector as interleaved stereo. The decoder carries state from frame to frame, so access units go
 * in stream order. If setup fails the handle stays null and decode() returns false.
 */
#include "tests/support/aacdecodehelper.h"

#include <fdk-aac/aacdecoder_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

AacDecodeHelper::AacDecodeHelper(const QByteArray &asc)
{
    HANDLE_AACDECODER h = aacDecoder_Open(TT_MP4_RAW, 1);
    if (!h) {
        return;
    }
    // Raw access units carry no header describing the stream, so the decoder has to be configured
    // before the first one. The library takes arrays of non-const pointers, one entry per layer,
    // hence the casts and the arrays of one.
    UCHAR *conf[1] = {reinterpret_cast<UCHAR *>(const_cast<char *>(asc.constData()))};
    UINT len[1] = {UINT(asc.size())};
    if (aacDecoder_ConfigRaw(h, conf, len) != AAC_DEC_OK) {
        aacDecoder_Close(h);
        return;
    }
    // Stored only once configured, so a non-null handle means a decoder ready for use, and the
    // destructor closes it.
    m_handle = h;
}

AacDecodeHelper::~AacDecodeHelper()
{
    if (m_handle) {
        aacDecoder_Close(static_cast<HANDLE_AACDECODER>(m_handle));
    }
}

bool AacDecodeHelper::decode(const QByteArray &au, std::vector<int16_t> &pcm)
{
    auto h = static_cast<HANDLE_AACDECODER>(m_handle);
    if (!h) {
        return false;
    }
    UCHAR *buf[1] = {reinterpret_cast<UCHAR *>(const_cast<char *>(au.constData()))};
    UINT size[1] = {UINT(au.size())};
    // In and out: the bytes on offer before the call, the bytes not taken after it.
    UINT valid = size[0];
    if (aacDecoder_Fill(h, buf, size, &valid) != AAC_DEC_OK) {
        return false;
    }
    // The size counts samples over all channels, not bytes: a stereo frame of 1024 samples per
    // channel uses 2048 of them.
    INT_PCM out[4096];
    const AAC_DECODER_ERROR err = aacDecoder_DecodeFrame(h, out, 4096, 0);
    if (err != AAC_DEC_OK) {
        return false;
    }
    const CStreamInfo *info = aacDecoder_GetStreamInfo(h);
    const int samples = info->frameSize * info->numChannels;
    pcm.insert(pcm.end(), out, out + samples);
    return true;
}

ToneMeasure measureTone(const std::vector<int16_t> &stereo, int sampleRateHz, int skipFrames)
{
    ToneMeasure m;
    const int frames = int(stereo.size() / 2);
    if (frames <= skipFrames + 2) {
        return m;
    }
    int peak = 0;
    for (int i = skipFrames; i < frames; ++i) {
        peak = std::max(peak, std::abs(int(stereo[size_t(2 * i)])));
    }
    // Rising crossings with hysteresis, so that coding noise in silence
    // around the tone does not count; the level is measured between the
    // first and the last crossing.
    const int threshold = std::max(8, peak / 4);
    std::vector<int> rising;
    // Set once the signal has gone under -threshold. With a peak of 8000 the threshold is 2000, so
    // wobble between -2000 and 2000 neither sets it nor counts as a crossing.
    bool below = false;
    for (int i = skipFrames; i < frames; ++i) {
        const int v = stereo[size_t(2 * i)];
        if (v < -threshold) {
            below = true;
        } else if (below && v > threshold) {
            below = false;
            rising.push_back(i);
        }
    }
    // Fewer than three crossings give fewer than two periods, too few for a median; the zeros in m
    // then mean that no tone was found.
    if (rising.size() < 3) {
        return m;
    }
    const int first = rising.front();
    const int last = rising.back();
    // Periods from the crossings; a gap in the sound (a lost or late packet)
    // shows as one long period and is left out.
    std::vector<int> periods;
    for (size_t i = 1; i < rising.size(); ++i) {
        periods.push_back(rising[i] - rising[i - 1]);
    }
    std::vector<int> sorted = periods;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    const int median = sorted[sorted.size() / 2];
    long sum = 0;
    int count = 0;
    for (int p : periods) {
        // At 48000 Hz a 1000 Hz tone has periods of 48 frames, so those over 72 are dropped. The
        // median itself always passes, which keeps sum above zero for the division below.
        if (p <= median * 3 / 2) {
            sum += p;
            ++count;
        }
    }
    m.frequencyHz = double(sampleRateHz) * count / double(sum);
    double sumSquares = 0;
    for (int i = first; i < last; ++i) {
        const double v = stereo[size_t(2 * i)] / 32768.0;
        sumSquares += v * v;
    }
    // A sine's peak is its RMS times the square root of 2. Gaps between the first and last
    // crossing are left out of the frequency but not of this sum, so they lower the amplitude.
    m.amplitude = std::sqrt(sumSquares / double(last - first)) * std::sqrt(2.0);
    return m;
}
