#include "tests/support/aacdecodehelper.h"

#include <fdk-aac/aacdecoder_lib.h>

#include <cmath>

AacDecodeHelper::AacDecodeHelper(const QByteArray &asc)
{
    HANDLE_AACDECODER h = aacDecoder_Open(TT_MP4_RAW, 1);
    if (!h) {
        return;
    }
    UCHAR *conf[1] = {reinterpret_cast<UCHAR *>(const_cast<char *>(asc.constData()))};
    UINT len[1] = {UINT(asc.size())};
    if (aacDecoder_ConfigRaw(h, conf, len) != AAC_DEC_OK) {
        aacDecoder_Close(h);
        return;
    }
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
    UINT valid = size[0];
    if (aacDecoder_Fill(h, buf, size, &valid) != AAC_DEC_OK) {
        return false;
    }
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
    int crossings = 0;
    int first = -1;
    int last = -1;
    double sumSquares = 0;
    for (int i = skipFrames; i < frames; ++i) {
        const double v = stereo[size_t(2 * i)] / 32768.0;
        sumSquares += v * v;
        if (i > skipFrames) {
            const int16_t a = stereo[size_t(2 * (i - 1))];
            const int16_t b = stereo[size_t(2 * i)];
            if (a < 0 && b >= 0) {
                if (first < 0) {
                    first = i;
                }
                last = i;
                ++crossings;
            }
        }
    }
    if (crossings > 1) {
        m.frequencyHz = double(crossings - 1) * sampleRateHz / double(last - first);
    }
    m.amplitude = std::sqrt(sumSquares / double(frames - skipFrames)) * std::sqrt(2.0);
    return m;
}
