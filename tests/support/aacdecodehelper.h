#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

// Decodes raw AAC access units with fdk-aac's decoder, configured from the
// encoder's AudioSpecificConfig; and measures a decoded tone.
class AacDecodeHelper
{
public:
    explicit AacDecodeHelper(const QByteArray &audioSpecificConfig);
    ~AacDecodeHelper();
    bool isOpen() const { return m_handle != nullptr; }
    // Appends the decoded interleaved stereo samples; false on a decode error.
    bool decode(const QByteArray &accessUnit, std::vector<int16_t> &pcm);

private:
    void *m_handle = nullptr;
};

struct ToneMeasure {
    double frequencyHz = 0;
    double amplitude = 0; // peak, full scale 1.0 (from the RMS)
};
// Left channel of interleaved stereo, after skipping skipFrames frames.
ToneMeasure measureTone(const std::vector<int16_t> &stereo, int sampleRateHz, int skipFrames);
