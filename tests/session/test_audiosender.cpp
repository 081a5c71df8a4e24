// The sound stream end to end: a tone played into the default output of a
// private sound server is captured, encoded, sent over loopback UDP, received
// and decoded back.

#include "core/settingsfiles.h"
#include "core/tickclock.h"
#include "platform/pulseaudioclient.h"
#include "session/audioencoder.h"
#include "session/audiorecorder.h"
#include "session/desktop_audio.h"
#include "tests/support/aacdecodehelper.h"
#include "tests/support/fakeaudioreceiver.h"
#include "tests/support/pulsedaemon.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>

namespace
{

// The datagrams hold access units without the decoder configuration, so it is taken from an
// encoder opened just for this. That works as long as every audioEncoderOpen gives the same stream
// format.
QByteArray encoderConfig()
{
    std::unique_ptr<AudioEncoderContext, AudioEncoderContextDeleter> ctx(audioEncoderOpen());
    return audioEncoderConfig(ctx.get());
}

// Leaves out the first skip datagrams, so that the silence or onset before the tone settles does
// not lower the measured level. Decoding starts at the first datagram kept.
ToneMeasure decodeTone(const std::vector<FakeAudioReceiver::Datagram> &datagrams, size_t skip)
{
    AacDecodeHelper decoder(encoderConfig());
    std::vector<int16_t> pcm;
    for (size_t i = skip; i < datagrams.size(); ++i) {
        EXPECT_TRUE(decoder.decode(datagrams[i].payload, pcm)) << "datagram " << i;
    }
    return measureTone(pcm, 44100, 2205);
}

// A private sound server, a UDP receiver and the sender between them. Each test names its own
// sinks, so the server starts in startDaemon and not in SetUp; startSender must follow it, because
// it needs the port the receiver was bound to.
class AudioSenderTest : public ::testing::Test
{
protected:
    void startDaemon(const std::vector<PulseDaemon::Sink> &sinks)
    {
        ASSERT_TRUE(m_daemon.start(sinks));
        ASSERT_TRUE(m_receiver.bind(QStringLiteral("127.0.0.160")));
    }
    void TearDown() override
    {
        // The sender goes first, while the sound server it records from is still up.
        m_sender.reset();
        TickClock::reset();
        m_daemon.stop();
    }
    void startSender()
    {
        m_sender =
            std::make_unique<desktop_audio>(QStringLiteral("127.0.0.160"), m_receiver.port());
        m_sender->startRecorder();
    }
    PulseDaemon m_daemon;
    FakeAudioReceiver m_receiver;
    std::unique_ptr<desktop_audio> m_sender;
};

TEST_F(AudioSenderTest, ToneArrivesAsOneAccessUnitPerDatagramAtTheCastingLevel)
{
    startDaemon({{"speakers", "Speakers"}});
    SettingsFiles::writeSetting(QStringLiteral("/other/volume"), 50);
    std::atomic<uint32_t> fakeTick{0xFFFFFF00u};
    // Every read of the clock gives the next number, so the difference of exactly 1 checked below
    // also proves that the clock is read once for each datagram. The start lies 256 below the
    // 32-bit wrap.
    TickClock::setSource([&] { return fakeTick.fetch_add(1); });

    startSender();
    ASSERT_TRUE(m_daemon.playTone(1000.0, 0.2, 4000));
    // A unit covers 480 / 44100 s, about 10.9 ms, so 150 of them need some 1.6 s of sound.
    const auto datagrams = m_receiver.receive(150, 6000);
    ASSERT_GE(datagrams.size(), 150u);
    for (size_t i = 0; i < datagrams.size(); ++i) {
        const auto &d = datagrams[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(d.byte0, 0x80);
        EXPECT_EQ(d.byte1, 0x60);
        EXPECT_EQ(d.sequence, uint16_t(i)) << "the first datagram is 0 and each adds one";
        EXPECT_EQ(d.tail, QByteArray("\x01\x00\x00\x00", 4));
        // The 12 bytes are the two fixed ones, two of sequence, four of tick count and the four of
        // the tail.
        EXPECT_EQ(d.size, d.payload.size() + 12);
        EXPECT_LT(d.payload.size(), 600);
        if (i > 0) {
            // The tick count at sending, big-endian, wrapping as the clock does.
            EXPECT_EQ(uint32_t(d.tickMs - datagrams[i - 1].tickMs), 1u);
        }
    }
    EXPECT_EQ(datagrams.front().tickMs & 0xFFFFFF00u, 0xFFFFFF00u);

    // The sender doubles the captured level; volume 50 is -15 dB.
    const ToneMeasure m = decodeTone(datagrams, 20);
    EXPECT_NEAR(m.frequencyHz, 1000.0, 5.0);
    // 0.2 doubled is 0.4, and times 0.1778 that gives about 0.071.
    EXPECT_NEAR(m.amplitude, 0.2 * 2.0 * castVolumeFactor(50), 0.012);
    SettingsFiles::writeSetting(QStringLiteral("/other/volume"), 100);
}

TEST_F(AudioSenderTest, PauseDropsTheSoundAndResumeGoesOnWithTheSequence)
{
    startDaemon({{"speakers", "Speakers"}});
    startSender();
    ASSERT_TRUE(m_daemon.playTone(440.0, 0.3, 8000));
    auto before = m_receiver.receive(20, 4000);
    ASSERT_EQ(before.size(), 20u);

    m_sender->pause();
    QThread::msleep(100); // what was already encoded goes out
    // Throws away what has already arrived, so a datagram received after this was sent during the
    // pause.
    m_receiver.drain();
    const auto whilePaused = m_receiver.receive(1, 500);
    EXPECT_TRUE(whilePaused.empty()) << "nothing is sent while paused";

    m_sender->resume();
    const auto after = m_receiver.receive(10, 3000);
    ASSERT_EQ(after.size(), 10u);
    for (size_t i = 1; i < after.size(); ++i) {
        // The cast back to 16 bits makes the step from 65535 to 0 count as 1 too.
        EXPECT_EQ(uint16_t(after[i].sequence - after[i - 1].sequence), 1u);
    }
    // The sequence must go on from before the pause and not restart at 0. So soon after the start
    // the numbers are far from wrapping, so a plain comparison will do.
    EXPECT_GT(uint16_t(after.front().sequence), before.back().sequence);
}

TEST_F(AudioSenderTest, CastingDeviceIsTheDefaultWhileCapturingAndMutingItStopsTheStream)
{
    startDaemon({{"speakers", "Speakers"}, {"riri", "Riri Ruzir"}});
    SettingsFiles::writeSetting(QStringLiteral("virtual_audio_enable"), 1);
    startSender();
    PulseAudioClient client;
    ASSERT_TRUE(client.connect());
    QElapsedTimer switchTimer;
    switchTimer.start();
    // The switch may come some time after startRecorder has returned, so it is polled for up to 3
    // s.
    while (client.defaultSinkName() != "riri" && switchTimer.elapsed() < 3000) {
        QThread::msleep(10);
    }
    EXPECT_EQ(client.defaultSinkName(), "riri");
    ASSERT_TRUE(m_daemon.playTone(440.0, 0.3, 10000));
    const auto first = m_receiver.receive(10, 4000);
    ASSERT_EQ(first.size(), 10u);

    ASSERT_TRUE(client.setSinkMute("riri", true));
    QThread::msleep(200);
    EXPECT_TRUE(m_sender->isSpeakerMuted());
    m_receiver.drain();
    // Asking for 100 datagrams instead of one lets the failure message show how much still came
    // through.
    const auto whileMuted = m_receiver.receive(100, 500);
    EXPECT_TRUE(whileMuted.empty())
        << "a muted casting device sends nothing; got " << whileMuted.size() << " datagrams";

    ASSERT_TRUE(client.setSinkMute("riri", false));
    const auto again = m_receiver.receive(5, 3000);
    ASSERT_EQ(again.size(), 5u);
    for (size_t i = 1; i < again.size(); ++i) {
        EXPECT_EQ(uint16_t(again[i].sequence - again[i - 1].sequence), 1u);
    }

    m_sender->stopRecorder();
    // Checked without a wait: the default must be back by the time stopRecorder returns.
    EXPECT_EQ(client.defaultSinkName(), "speakers") << "the previous default comes back";
    EXPECT_FALSE(client.sinkByName("speakers")->muted);
}

TEST_F(AudioSenderTest, TheSessionCreatesItThroughItsSeam)
{
    startDaemon({{"speakers", "Speakers"}});
    // The sender is used here only through its interface, as the caller of the seam gets it; a few
    // datagrams are enough to show that it is connected to sound and network.
    std::unique_ptr<IMirrorAudioSender> sender =
        MirrorSessionSeams::createAudioSender(QStringLiteral("127.0.0.160"), m_receiver.port());
    ASSERT_TRUE(sender);
    sender->startRecorder();
    ASSERT_TRUE(m_daemon.playTone(440.0, 0.3, 4000));
    EXPECT_EQ(m_receiver.receive(5, 3000).size(), 5u);
    sender->stopRecorder();
    sender.reset();
}

TEST_F(AudioSenderTest, SoundSwitchedOffSendsNothingUntilSwitchedOn)
{
    startDaemon({{"speakers", "Speakers"}});
    SettingsFiles::writeKivrun(QStringLiteral("sound_enable"), 0);
    startSender();
    ASSERT_TRUE(m_daemon.playTone(440.0, 0.3, 8000));
    EXPECT_TRUE(m_receiver.receive(1, 800).empty());
    // Written while the sender runs and the tone plays, so the sound can only start if the setting
    // is read again during the capture.
    SettingsFiles::writeKivrun(QStringLiteral("sound_enable"), 1);
    EXPECT_EQ(m_receiver.receive(5, 3000).size(), 5u);
}

TEST_F(AudioSenderTest, StopEndsEverythingAndIsSafeTwiceOrWithoutServer)
{
    startDaemon({{"speakers", "Speakers"}});
    startSender();
    EXPECT_TRUE(m_sender->isRunning());
    QElapsedTimer timer;
    timer.start();
    m_sender->stopRecorder();
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_FALSE(m_sender->isRunning());
    // A second stop on a sender that has already ended must simply return.
    m_sender->stopRecorder();

    // No sound server at all: the session goes on without sound.
    m_daemon.stop();
    // A socket path that does not exist makes the connection fail at once and keeps the client
    // from finding some other sound server on the machine.
    qputenv("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    desktop_audio silent(QStringLiteral("127.0.0.160"), m_receiver.port());
    silent.startRecorder();
    QElapsedTimer ended;
    ended.start();
    // Nothing asks it to stop before this point, so the loop sees the capture thread end of its
    // own accord.
    while (silent.isRunning() && ended.elapsed() < 5000) {
        QThread::msleep(10);
    }
    EXPECT_FALSE(silent.isRunning()) << "the capture gives up by itself";
    silent.stopRecorder();
    EXPECT_TRUE(m_receiver.receive(1, 200).empty());
}

TEST(AudioRecorderTest, SixChannelOutputIsHandedOnAsItsFirstTwoChannels)
{
    PulseDaemon daemon;
    ASSERT_TRUE(daemon.start({{"surround", "Surround Speakers", 6}}));
    // The callback writes these on the recorder's thread while the test polls them, hence the
    // atomics.
    struct Seen {
        std::atomic<int> packets{0};
        std::atomic<int> channels{0};
        std::atomic<int> badSize{0};
        std::atomic<int> peak{0};
    } seen;
    AudioRecorder recorder;
    recorder.setDataCallback(&seen,
                             [](void *user, const uint8_t *data, int bytes, int, int channels) {
                                 auto *s = static_cast<Seen *>(user);
                                 s->channels = channels;
                                 // A frame of two 16-bit channels is 4 bytes; any other remainder
                                 // would mean a frame was cut in two.
                                 s->badSize += bytes % 4 != 0 ? 1 : 0;
                                 const auto *samples = reinterpret_cast<const int16_t *>(data);
                                 for (int i = 0; i < bytes / 2; ++i) {
                                     // The sample is widened to int first, because -32768 has no
                                     // positive counterpart in 16 bits. Loading and storing in two
                                     // steps is enough with the callback as the only writer.
                                     s->peak = std::max(s->peak.load(), std::abs(int(samples[i])));
                                 }
                                 ++s->packets;
                                 return 0;
                             });
    std::unique_ptr<QThread> thread(QThread::create([&] { recorder.run(); }));
    thread->start();
    ASSERT_TRUE(daemon.playTone(440.0, 0.5, 3000));
    QElapsedTimer timer;
    timer.start();
    // Packets alone could all be silence from before the tone starts, so the wait also needs a
    // peak of 8000, about half of the 16383 that a tone at 0.5 reaches.
    while ((seen.packets < 20 || seen.peak < 8000) && timer.elapsed() < 5000) {
        QThread::msleep(10);
    }
    recorder.stop();
    // run() must have returned before recorder and seen go out of scope, since the thread uses
    // both.
    ASSERT_TRUE(thread->wait(3000));
    EXPECT_EQ(seen.channels.load(), 2);
    EXPECT_EQ(recorder.channels(), 2);
    EXPECT_EQ(seen.badSize.load(), 0);
    EXPECT_GT(seen.peak.load(), 8000) << "the front pair carries the sound";
}

TEST(AudioSenderFailure, AFailedEncoderEndsTheCapture)
{
    desktop_audio sender(QStringLiteral("127.0.0.161"), 9);
    // 64 bytes are 16 stereo frames, too few for a unit of 480, so the first call only has to
    // accept them.
    const uint8_t samples[64] = {};
    EXPECT_EQ(desktop_audio::onCapturedData(&sender, samples, sizeof samples, 44100, 2), 0);
    sender.encoderFailed();
    // The same input now gives a negative result, the sign for the recorder to end, where 0 lets
    // it go on. Calling the callback directly tests this without a sound server.
    EXPECT_LT(desktop_audio::onCapturedData(&sender, samples, sizeof samples, 44100, 2), 0);
}

} // namespace
