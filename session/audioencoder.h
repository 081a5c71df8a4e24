#pragma once

#include "platform/pulsemonitorrecorder.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

// AAC-ELD encoding of system sound: any rate, one or more channels, 16-bit or
// float samples in; stereo 44.1 kHz 192 kbit/s CBR raw access units of 480
// samples out, at the casting volume. A context belongs to the thread that
// opened it.
struct AudioEncoderContext;

constexpr int kAudioOutRateHz = 44100;
constexpr int kAudioOutChannels = 2;
constexpr int kAudioFrameSamples = 480;
constexpr int kAudioBitrate = 192000;

// None when the encoder cannot be opened (the cause is logged).
AudioEncoderContext *audioEncoderOpen();

// Resamples inputBytes of interleaved samples and encodes every finished
// frame. Each access unit is appended to output (whose capacity is
// outputCapacity bytes) and its size to frameSizes; outputLength grows by the
// total (the caller sets it to 0 first). The resampler is made again when the
// rate, channel count or format changes. Returns the stereo samples that the
// resampler produced (0: no frame yet), or -1 on an encoder failure (logged).
int audioEncoderEncode(AudioEncoderContext *context, const void *input, int inputBytes,
                       uint8_t *output, int *outputLength, int outputCapacity, int inputRate,
                       int inputChannels, AudioSampleFormat inputFormat,
                       std::vector<int> *frameSizes = nullptr);

void audioEncoderClose(AudioEncoderContext *context);

// The stream configuration (AudioSpecificConfig) a decoder needs.
QByteArray audioEncoderConfig(const AudioEncoderContext *context);

// The casting volume: CastSettings::getCastVolume(), read at every call (the
// encoder keeps it until a setting is written).
int getCastVolume();

// The gain of a casting volume (clamped to 0..100): 0 dB at 100, -30 dB at 0
// and below that silence.
float castVolumeFactor(int volume);

struct AudioEncoderContextDeleter {
    void operator()(AudioEncoderContext *c) const { audioEncoderClose(c); }
};
