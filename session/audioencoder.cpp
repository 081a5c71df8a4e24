/*
 * Turns captured sound into AAC-ELD access units at the casting volume. audioEncoderOpen
 * configures the encoder inside a context that holds all the state, and the other functions work
 * on that context until audioEncoderClose. audioEncoderEncode resamples a packet to 16-bit stereo,
 * queues it in a byte fifo and cuts the fifo into fixed frames, which are scaled and encoded one
 * by one. What falls short of a frame waits in the fifo, so a call may yield no access unit or
 * several.
 */
#include "session/audioencoder.h"

#include "core/castsettings.h"
#include "core/loghub.h"
#include "core/settingsfiles.h"
#include "encoder/ffmpegptr.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}
#include <fdk-aac/aacenc_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{

struct AacEncDeleter {
    // aacEncClose wants the address of the handle; here that is the address of the by-value
    // parameter.
    void operator()(AACENCODER *h) const { aacEncClose(&h); }
};

// 480 samples for each of 2 channels at 2 bytes: the unit in which the fifo is drained.
constexpr int kFrameBytes = kAudioFrameSamples * kAudioOutChannels * 2; // 1920

const char *aacErrorText(AACENC_ERROR e)
{
    switch (e) {
    case AACENC_OK:
        return "ok";
    case AACENC_INVALID_HANDLE:
        return "invalid handle";
    case AACENC_MEMORY_ERROR:
        return "memory error";
    case AACENC_UNSUPPORTED_PARAMETER:
        return "unsupported parameter";
    case AACENC_INVALID_CONFIG:
        return "invalid configuration";
    case AACENC_INIT_ERROR:
        return "initialisation error";
    case AACENC_INIT_AAC_ERROR:
        return "AAC library initialisation error";
    case AACENC_INIT_SBR_ERROR:
        return "SBR library initialisation error";
    case AACENC_INIT_TP_ERROR:
        return "transport library initialisation error";
    case AACENC_INIT_META_ERROR:
        return "metadata library initialisation error";
    case AACENC_ENCODE_ERROR:
        return "encoding error";
    case AACENC_ENCODE_EOF:
        return "end of file";
    default:
        return "unknown error";
    }
}

// Clamps before the cast, because converting a float outside the int16_t range is undefined. The
// cast cuts towards zero: 0.9 becomes 0 and -1.7 becomes -1.
int16_t saturate16(float v)
{
    return int16_t(std::clamp(v, -32768.0f, 32767.0f));
}

} // namespace

struct AudioEncoderContext {
    // The casting volume as last read, and the settings writes it was read after.
    bool volumeRead = false;
    quint64 volumeWrites = 0;
    // The initial value reaches no frame: volumeRead is false at first, which forces a read.
    float volumeFactor = 1.0f;
    std::unique_ptr<AACENCODER, AacEncDeleter> encoder;
    SwrContextPtr resampler;
    // The input that the current resampler was built for; a difference in one of the three makes
    // audioEncoderEncode rebuild it.
    int resamplerRate = 0;
    int resamplerChannels = 0;
    AudioSampleFormat resamplerFormat = AudioSampleFormat::Float32;
    QByteArray fifo;                // resampled stereo 16-bit samples
    std::vector<int16_t> resampled; // sized per call
    // One interleaved frame, scaled in place and then handed to the encoder.
    int16_t frame[kAudioFrameSamples * kAudioOutChannels];
    std::vector<uint8_t> outBuffer;
    QByteArray config;
};

// The scale is linear in decibels. Volume 50 gives 15 - 30 = -15 dB, a factor of about 0.178;
// volume 1 gives -29.7 dB, about 0.033.
float castVolumeFactor(int volume)
{
    const int v = std::clamp(volume, 0, 100);
    float db = float(v) * 30.0f / 100.0f - 30.0f;
    // At -144 dB the factor is about 6e-8, so even a full-scale sample ends below 1 and saturate16
    // cuts it to 0.
    if (db <= -30.0f) {
        db = -144.0f;
    }
    return float(std::pow(10.0, double(db) * 0.05));
}

int getCastVolume()
{
    return CastSettings::getCastVolume();
}

// The caller owns the result and frees it with audioEncoderClose.
AudioEncoderContext *audioEncoderOpen()
{
    auto ctx = std::make_unique<AudioEncoderContext>();
    HANDLE_AACENCODER handle = nullptr;
    AACENC_ERROR err = aacEncOpen(&handle, 0, kAudioOutChannels);
    if (err != AACENC_OK) {
        LOG_ERROR() << "aacEncOpen failed:" << aacErrorText(err);
        return nullptr;
    }
    // From here the context owns the encoder, so the error returns below close it; handle stays
    // usable as a plain pointer.
    ctx->encoder.reset(handle);
    // The raw transport puts no header around an access unit. A receiver therefore needs the sizes
    // from frameSizes and the configuration from audioEncoderConfig.
    const struct {
        AACENC_PARAM param;
        UINT value;
        const char *name;
    } params[] = {
        {AACENC_AOT, AOT_ER_AAC_ELD, "AACENC_AOT"},
        {AACENC_SBR_MODE, 0, "AACENC_SBR_MODE"},
        {AACENC_SAMPLERATE, kAudioOutRateHz, "AACENC_SAMPLERATE"},
        {AACENC_CHANNELMODE, MODE_2, "AACENC_CHANNELMODE"},
        {AACENC_CHANNELORDER, 1, "AACENC_CHANNELORDER"},
        {AACENC_BITRATEMODE, 0, "AACENC_BITRATEMODE"},
        {AACENC_BITRATE, kAudioBitrate, "AACENC_BITRATE"},
        {AACENC_GRANULE_LENGTH, kAudioFrameSamples, "AACENC_GRANULE_LENGTH"},
        {AACENC_TRANSMUX, TT_MP4_RAW, "AACENC_TRANSMUX"},
        {AACENC_AFTERBURNER, 1, "AACENC_AFTERBURNER"},
    };
    for (const auto &p : params) {
        err = aacEncoder_SetParam(handle, p.param, p.value);
        if (err != AACENC_OK) {
            LOG_ERROR() << "aacEncoder_SetParam" << p.name << p.value
                        << "failed:" << aacErrorText(err);
            return nullptr;
        }
    }
    // With null descriptors nothing is encoded: the call makes the library apply the parameters,
    // and aacEncInfo reports valid values only after it.
    err = aacEncEncode(handle, nullptr, nullptr, nullptr, nullptr);
    if (err != AACENC_OK) {
        LOG_ERROR() << "aacEncEncode (initialisation) failed: AAC-ELD 44100 Hz stereo 192 kbit/s:"
                    << aacErrorText(err);
        return nullptr;
    }
    AACENC_InfoStruct info{};
    err = aacEncInfo(handle, &info);
    // audioEncoderEncode feeds exactly one frame per call, so an encoder that settled on another
    // frame length is refused.
    if (err != AACENC_OK || info.frameLength != UINT(kAudioFrameSamples)) {
        LOG_ERROR() << "aacEncInfo failed:" << aacErrorText(err) << "frame length"
                    << info.frameLength;
        return nullptr;
    }
    // A deep copy, as info lives on the stack.
    ctx->config = QByteArray(reinterpret_cast<const char *>(info.confBuf), int(info.confSize));
    ctx->outBuffer.resize(std::max<UINT>(info.maxOutBufBytes, 2048));
    ctx->fifo.reserve(2 * kFrameBytes);
    return ctx.release();
}

void audioEncoderClose(AudioEncoderContext *context)
{
    delete context;
}

QByteArray audioEncoderConfig(const AudioEncoderContext *context)
{
    return context ? context->config : QByteArray();
}

// Stores the resampler and its input description only after swr_init succeeded.
static bool makeResampler(AudioEncoderContext *ctx, int rate, int channels,
                          AudioSampleFormat format)
{
    AVChannelLayout inLayout;
    av_channel_layout_default(&inLayout, channels);
    AVChannelLayout outLayout = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext *swr = nullptr;
    int ret = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, kAudioOutRateHz, &inLayout,
                                  format == AudioSampleFormat::Int16 ? AV_SAMPLE_FMT_S16
                                                                     : AV_SAMPLE_FMT_FLT,
                                  rate, 0, nullptr);
    // The resampler has its own copy of the layout by now.
    av_channel_layout_uninit(&inLayout);
    if (ret < 0 || !swr) {
        LOG_ERROR() << "swr_alloc_set_opts2 failed:" << rate << "Hz" << channels << "channels";
        return false;
    }
    // Frees the resampler on the error return below; swr is only borrowed from here on.
    SwrContextPtr owner(swr);
    // The resampler's filter: 16 taps, 2^10 phases, not linear, cutoff 0.8.
    av_opt_set_int(swr, "filter_size", 16, 0);
    av_opt_set_int(swr, "phase_shift", 10, 0);
    av_opt_set_int(swr, "linear_interp", 0, 0);
    av_opt_set_double(swr, "cutoff", 0.8, 0);
    if (channels == 1) {
        // A mono source goes to both sides at its own level, not 3 dB down.
        const double both[2] = {1.0, 1.0};
        // Two output rows of one input column, hence stride 1. Like the options above, the matrix
        // must be set before swr_init, which builds the mixing and the filter from it.
        swr_set_matrix(swr, both, 1);
    }
    ret = swr_init(swr);
    if (ret < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(ret, text, sizeof text);
        LOG_ERROR() << "swr_init failed:" << text << rate << "Hz" << channels << "channels";
        return false;
    }
    ctx->resampler = std::move(owner);
    ctx->resamplerRate = rate;
    ctx->resamplerChannels = channels;
    ctx->resamplerFormat = format;
    return true;
}

int audioEncoderEncode(AudioEncoderContext *context, const void *input, int inputBytes,
                       uint8_t *output, int *outputLength, int outputCapacity, int inputRate,
                       int inputChannels, AudioSampleFormat inputFormat,
                       std::vector<int> *frameSizes)
{
    // Unusable arguments count as nothing to do and give 0, not -1.
    if (!context || !input || inputBytes <= 0 || inputRate <= 0 || inputChannels <= 0 ||
        !outputLength) {
        return 0;
    }
    if (!context->resampler || context->resamplerRate != inputRate ||
        context->resamplerChannels != inputChannels || context->resamplerFormat != inputFormat) {
        // Dropping the old resampler first means that a failed rebuild leaves none, so the next
        // call tries again. Samples still delayed inside it are lost; the fifo stays, as it
        // already holds output-format samples.
        context->resampler.reset();
        if (!makeResampler(context, inputRate, inputChannels, inputFormat)) {
            return -1;
        }
    }
    const int bytesPerSample = inputFormat == AudioSampleFormat::Int16 ? 2 : 4;
    // Samples per channel; a trailing partial sample group is cut off. 1920 bytes of stereo float
    // give 1920 / (2 * 4) = 240.
    const int inSamples = inputBytes / (inputChannels * bytesPerSample);
    if (inSamples <= 0) {
        return 0;
    }
    // An upper bound that includes samples the resampler still holds from earlier calls.
    const int capacity = swr_get_out_samples(context->resampler.get(), inSamples);
    if (capacity <= 0) {
        return 0;
    }
    context->resampled.resize(size_t(capacity) * kAudioOutChannels);
    uint8_t *outPlanes[1] = {reinterpret_cast<uint8_t *>(context->resampled.data())};
    const uint8_t *inPlanes[1] = {static_cast<const uint8_t *>(input)};
    const int produced =
        swr_convert(context->resampler.get(), outPlanes, capacity, inPlanes, inSamples);
    // Zero is no error: the resampler may keep a short input in its filter delay.
    if (produced <= 0) {
        return produced < 0 ? -1 : 0;
    }
    context->fifo.append(reinterpret_cast<const char *>(context->resampled.data()),
                         produced * kAudioOutChannels * 2);

    // If 441 samples (1764 bytes) come out per call, the first call encodes nothing; the second
    // reaches 3528 bytes, encodes one frame and leaves 1608.
    while (context->fifo.size() >= kFrameBytes) {
        std::memcpy(context->frame, context->fifo.constData(), kFrameBytes);
        // Removed before encoding, so a frame that fails is not tried again.
        context->fifo.remove(0, kFrameBytes);
        // The volume is read from settings.ini when a setting was written,
        // not at every frame (about 90 a second).
        const quint64 writes = SettingsFiles::settingWrites();
        if (!context->volumeRead || writes != context->volumeWrites) {
            // The count was taken before the setting is read. A write in between leaves the stored
            // count behind, and the next frame reads again.
            context->volumeWrites = writes;
            context->volumeRead = true;
            context->volumeFactor = castVolumeFactor(getCastVolume());
        }
        const float factor = context->volumeFactor;
        for (int16_t &s : context->frame) {
            s = saturate16(float(s) * factor);
        }

        void *inBufs[1] = {context->frame};
        INT inIds[1] = {IN_AUDIO_DATA};
        INT inSizes[1] = {kFrameBytes};
        INT inElSizes[1] = {2};
        AACENC_BufDesc inDesc{};
        inDesc.numBufs = 1;
        inDesc.bufs = inBufs;
        inDesc.bufferIdentifiers = inIds;
        inDesc.bufSizes = inSizes;
        inDesc.bufElSizes = inElSizes;

        void *outBufs[1] = {context->outBuffer.data()};
        INT outIds[1] = {OUT_BITSTREAM_DATA};
        INT outSizes[1] = {INT(context->outBuffer.size())};
        INT outElSizes[1] = {1};
        AACENC_BufDesc outDesc{};
        outDesc.numBufs = 1;
        outDesc.bufs = outBufs;
        outDesc.bufferIdentifiers = outIds;
        outDesc.bufSizes = outSizes;
        outDesc.bufElSizes = outElSizes;

        AACENC_InArgs inArgs{};
        // Counts the samples of both channels together, 960 and not 480.
        inArgs.numInSamples = kAudioFrameSamples * kAudioOutChannels;
        AACENC_OutArgs outArgs{};
        const AACENC_ERROR err =
            aacEncEncode(context->encoder.get(), &inDesc, &outDesc, &inArgs, &outArgs);
        if (err != AACENC_OK) {
            LOG_ERROR() << "aacEncEncode failed:" << aacErrorText(err);
            return -1;
        }
        const int bytes = outArgs.numOutBytes;
        // The encoder may accept a frame without giving out bytes.
        if (bytes > 0) {
            // *outputLength is also the write position. Only a stored unit advances it and enters
            // frameSizes, so the sizes add up to the bytes appended. A unit that does not fit, or
            // a null output, is dropped whole and the loop goes on.
            if (output && *outputLength + bytes <= outputCapacity) {
                std::memcpy(output + *outputLength, context->outBuffer.data(), size_t(bytes));
                *outputLength += bytes;
                if (frameSizes) {
                    frameSizes->push_back(bytes);
                }
            } else {
                LOG_WARN() << "audioEncoderEncode: access unit of" << bytes
                           << "bytes dropped, output area full";
            }
        }
    }
    // Counts resampled samples, not encoded ones: a positive result does not mean that an access
    // unit was written.
    return produced;
}
