#include "receiverview/airplay/audiopacketring.h"
#include "receiverview/airplay/rtpaudioreceiver.h"
#include "tests/support/waituntil.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{
std::vector<uint8_t> rtp(uint16_t sequence, int payloadBytes = 4)
{
    std::vector<uint8_t> bytes(size_t(12 + payloadBytes), uint8_t(sequence));
    bytes[0] = 0x80;
    bytes[1] = 0x60;
    bytes[2] = uint8_t(sequence >> 8);
    bytes[3] = uint8_t(sequence);
    return bytes;
}

// One step: a packet in (or a flush), then everything that comes out.
struct Step {
    int sequence;                    // -1: a flush
    std::optional<uint16_t> flushTo; // for a flush
    std::vector<int> out;            // first payload byte of each packet out
};

std::vector<int> drain(AudioPacketRing &ring)
{
    std::vector<int> out;
    int length = 0;
    while (const uint8_t *audio = ring.take(&length)) {
        out.push_back(length > 0 ? audio[0] : -1);
    }
    return out;
}

void run(const std::vector<Step> &steps, int selector = AudioCodecPcm)
{
    AudioPacketRing ring(selector);
    int index = 0;
    for (const Step &step : steps) {
        if (step.sequence < 0) {
            step.flushTo ? ring.reset(*step.flushTo) : ring.reset();
        } else {
            const std::vector<uint8_t> packet = rtp(uint16_t(step.sequence));
            ring.put(packet.data(), int(packet.size()));
        }
        EXPECT_EQ(drain(ring), step.out) << "step " << index;
        ++index;
    }
}
} // namespace

TEST(AudioPacketRing, OrderTable)
{
    // 10, 12, 11: 11 is skipped when 12 arrives, then dropped as late.
    run({{10, {}, {10}}, {12, {}, {}}, {11, {}, {12}}});
    run({{10, {}, {10}}, {11, {}, {11}}, {12, {}, {12}}});
    // 40 ahead restarts the ring at the packet; one before the front is late.
    run({{10, {}, {10}}, {50, {}, {50}}, {20, {}, {}}, {51, {}, {51}}});
    // Before the first one handed out; a second copy of a held packet.
    run({{10, {}, {10}}, {9, {}, {}}, {13, {}, {}}, {13, {}, {}}, {14, {}, {13, 14}}});
    run({{65535, {}, {255}}, {0, {}, {0}}, {1, {}, {1}}});
    // A flush to 500, then 500; a flush without a sequence starts anew.
    run({{10, {}, {10}}, {-1, uint16_t(500), {}}, {500, {}, {500 & 0xFF}}});
    run({{10, {}, {10}}, {-1, {}, {}}, {3, {}, {3}}, {4, {}, {4}}});
}

TEST(AudioPacketRing, AacPayloadsGoOutEmptyAndOversizedOnesAreDropped)
{
    run({{7, {}, {-1}}}, AudioCodecAac);
    AudioPacketRing ring(AudioCodecPcm);
    const std::vector<uint8_t> fits = rtp(1, 2048);
    const std::vector<uint8_t> over = rtp(2, 2049);
    EXPECT_TRUE(ring.put(fits.data(), int(fits.size())));
    EXPECT_FALSE(ring.put(over.data(), int(over.size())));
    EXPECT_FALSE(ring.put(fits.data(), 11));
    EXPECT_FALSE(ring.put(fits.data(), int(fits.size()))) << "a second copy of a held packet";
    int length = 0;
    ASSERT_NE(ring.take(&length), nullptr);
    EXPECT_EQ(length, 2048);
}

namespace
{
QMutex s_lock;
std::vector<std::pair<std::string, int>> s_audio;
int s_selector = 0;
float s_volume = 1;
int s_destroyed = 0;

void *audioInit(void *, int, int, int)
{
    return nullptr;
}
void audioData(void *, void *, const char *ip, const char *, int length, int selector)
{
    QMutexLocker lock(&s_lock);
    s_audio.emplace_back(ip, length);
    s_selector = selector;
}
void audioDestroy(void *, void *)
{
    QMutexLocker lock(&s_lock);
    ++s_destroyed;
}
void audioVolume(void *, void *, float volume)
{
    QMutexLocker lock(&s_lock);
    s_volume = volume;
}

void sendFrom(const char *source, uint16_t port, const std::vector<uint8_t> &datagram)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from), 0) << source;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    ::close(fd);
}

size_t audioCount()
{
    QMutexLocker lock(&s_lock);
    return s_audio.size();
}
} // namespace

TEST(RtpAudioReceiver, DeliversOnlyTheSessionPeersDatagramsAndStopsWithinAPass)
{
    DadOzerCallbacks callbacks = {};
    callbacks.audio_init = &audioInit;
    callbacks.audio_data = &audioData;
    callbacks.audio_destroy = &audioDestroy;
    callbacks.audio_set_volume = &audioVolume;
    {
        // What the callbacks recorded belongs to this run of the case alone.
        QMutexLocker lock(&s_lock);
        s_audio.clear();
        s_selector = 0;
        s_volume = 1;
        s_destroyed = 0;
    }
    uint32_t peer = 0;
    inet_pton(AF_INET, "127.0.0.1", &peer);
    RtpAudioReceiver receiver(callbacks, AudioCodecPcm, peer, "127.0.0.1");
    ASSERT_TRUE(receiver.start(0, 0));
    ASSERT_NE(receiver.dataPort(), 0);
    ASSERT_NE(receiver.controlPort(), 0);

    sendFrom("127.0.0.2", receiver.dataPort(), rtp(1));
    sendFrom("127.0.0.1", receiver.dataPort(), rtp(2, 8));
    ASSERT_TRUE(waitUntil([] { return audioCount() >= 1; }));
    receiver.setVolume(-20);
    ASSERT_TRUE(waitUntil([] {
        QMutexLocker lock(&s_lock);
        return s_volume == -20;
    }));
    {
        QMutexLocker lock(&s_lock);
        ASSERT_EQ(s_audio.size(), 1u) << "the datagram of another host was taken";
        EXPECT_EQ(s_audio[0].first, "127.0.0.1");
        EXPECT_EQ(s_audio[0].second, 8);
        EXPECT_EQ(s_selector, AudioCodecPcm);
    }
    QElapsedTimer timer;
    timer.start();
    receiver.stop();
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_FALSE(receiver.isRunning());
    QMutexLocker lock(&s_lock);
    EXPECT_EQ(s_destroyed, 1);
}
