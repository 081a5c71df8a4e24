// FFmpeg's own messages about a damaged return stream: they take the
// logger's route to standard error, so that a pipe nobody reads never stops
// the decoder, and a pipe that is read gets a few lines a second, not one or
// two for every damaged packet.

#include "core/logdestination.h"
#include "core/loghub.h"
#include "core/qtmessageroute.h"
#include "core/unaskedbyteslog.h"
#include "receiverview/decoderthread.h"
#include "tests/receiverview/h264fixture.h"
#include "tests/receiverview/returnvideotesthelpers.h"
#include "tests/support/capturedlog.h"
#include "tests/support/fullpipe.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <atomic>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace
{

constexpr int kDamagedPackets = 20000;
constexpr int kWaitMs = 60000;

// A slice that references a parameter set the stream never had (the
// first one in the picture, a P slice, set 100), with random bits behind:
// FFmpeg says so for each one.
std::vector<QByteArray> damagedPackets()
{
    QRandomGenerator random(76);
    std::vector<QByteArray> packets;
    for (int i = 0; i < kDamagedPackets; ++i) {
        QByteArray packet("\0\0\0\1\x41\xC0\xCA", 7);
        for (int j = 0; j < 24; ++j) {
            packet.append(char(random.bounded(256)));
        }
        packets.push_back(packet);
    }
    return packets;
}

struct StderrCase {
    const char *name;
    bool full; // nobody reads the pipe
};

class DecoderMessages : public ::testing::TestWithParam<StderrCase>
{
protected:
    void SetUp() override
    {
        m_clip = makeH264Clip(320, 240, 10, ClipPattern::Flat);
        m_damaged = damagedPackets();
        m_level = LogHub::instance()->loggingLevel();
        // FFmpeg's own default, as the client has it.
        m_ffmpegLevel = av_log_get_level();
        av_log_set_level(AV_LOG_INFO);
        LogHub::instance()->setLoggingLevel(LogLevel::Trace);
        if (GetParam().full) {
            ASSERT_TRUE(openFullPipe(m_pipe));
        } else {
            ASSERT_EQ(::pipe2(m_pipe, O_CLOEXEC), 0);
            m_reader = std::thread([this] { readPipe(); });
        }
        // Standard error is the pipe, for FFmpeg itself as for the echo.
        std::fflush(stderr);
        m_savedStderr = ::dup(STDERR_FILENO);
        ::dup2(m_pipe[1], STDERR_FILENO);
        m_previousHandler = qInstallMessageHandler(nullptr);
        QtMessageRoute::install(std::make_shared<QsLogging::DebugOutputDestination>());
    }

    void TearDown() override
    {
        // Whatever waits on the pipe may go on now.
        m_draining = true;
        if (!m_reader.joinable()) {
            m_reader = std::thread([this] { readPipe(); });
        }
        if (m_feeder.joinable()) {
            m_feeder.join();
        }
        m_decoder.reset();
        QtMessageRoute::install(nullptr);
        qInstallMessageHandler(m_previousHandler);
        ::dup2(m_savedStderr, STDERR_FILENO);
        ::close(m_savedStderr);
        ::close(m_pipe[1]);
        m_stopReading = true;
        m_reader.join();
        ::close(m_pipe[0]);
        LogHub::instance()->setLoggingLevel(m_level);
        av_log_set_level(m_ffmpegLevel);
    }

    void readPipe()
    {
        ::fcntl(m_pipe[0], F_SETFL, O_NONBLOCK);
        char buffer[65536];
        while (!m_stopReading) {
            const ssize_t n = ::read(m_pipe[0], buffer, sizeof buffer);
            if (n > 0) {
                if (!m_draining || !GetParam().full) {
                    std::lock_guard<std::mutex> lock(m_receivedMutex);
                    m_received.append(buffer, int(n));
                }
            } else {
                QThread::msleep(2);
            }
        }
    }

    QByteArray received()
    {
        std::lock_guard<std::mutex> lock(m_receivedMutex);
        return m_received;
    }

    H264Clip m_clip;
    std::vector<QByteArray> m_damaged;
    LogLevel m_level = LogLevel::Info;
    int m_ffmpegLevel = 0;
    int m_pipe[2] = {-1, -1};
    int m_savedStderr = -1;
    QtMessageHandler m_previousHandler = nullptr;
    std::thread m_reader;
    std::thread m_feeder;
    std::atomic<bool> m_draining{false};
    std::atomic<bool> m_stopReading{false};
    std::mutex m_receivedMutex;
    QByteArray m_received;
    std::unique_ptr<decoderThread> m_decoder;
};

void PrintTo(const StderrCase &c, std::ostream *os)
{
    *os << c.name;
}

TEST_P(DecoderMessages, DamagedPacketsNeitherStopTheDecoderNorFloodStandardError)
{
    m_decoder = std::make_unique<decoderThread>();
    // Pictures of the clip (flat luma 180); concealed damaged slices give
    // pictures too, of other content.
    std::atomic<int> pictures{0};
    QObject::connect(
        m_decoder.get(), &decoderThread::RenderFrame, m_decoder.get(),
        [&pictures](const VideoFrame &frame) {
            for (int y = 8; y < frame.height(); y += 40) {
                for (int x = 8; x < frame.width(); x += 40) {
                    if (qAbs(int(frame.constBits(0)[y * frame.bytesPerLine(0) + x]) - 180) > 4) {
                        return;
                    }
                }
            }
            ++pictures;
        },
        Qt::DirectConnection);
    m_decoder->start();
    QElapsedTimer elapsed;
    elapsed.start();
    std::atomic<bool> fed{false};
    // A transport's thread: a stopped decoder would hold it in the queue.
    m_feeder = std::thread([&] {
        decoderThread &decoder = *m_decoder;
        decoder.putPacket(m_clip.parameterSets.constData(), m_clip.parameterSets.size(), 256);
        for (const QByteArray &packet : m_damaged) {
            decoder.putPacket(packet.constData(), packet.size(), 257);
        }
        for (const QByteArray &frame : m_clip.frames) {
            decoder.putPacket(frame.constData(), frame.size(), 257);
        }
        fed = true;
    });
    // The five pictures behind the drop come out.
    const bool decoded = waitUntil([&] { return fed.load() && pictures.load() >= 5; }, kWaitMs);
    EXPECT_TRUE(decoded) << "the decoder stopped, " << pictures.load() << " pictures";
    EXPECT_TRUE(fed.load());
    if (GetParam().full) {
        return;
    }
    // One more damaged packet in the next second: its lines carry the count
    // of those held back.
    QThread::msleep(1100);
    m_decoder->putPacket(m_damaged[0].constData(), m_damaged[0].size(), 257);
    EXPECT_TRUE(waitUntil([&] { return received().contains("lines not shown"); }, kWaitMs));
    const QByteArray text = received();
    std::cout << "[ figure   ] " << kDamagedPackets << " damaged packets in " << elapsed.elapsed()
              << " ms: " << text.size() << " bytes of standard error\n";
    const int at = text.indexOf("FFmpeg: ", text.indexOf(" lines not shown") - 20);
    EXPECT_GE(text.mid(at + 8).split(' ').value(0).toLongLong(), kDamagedPackets)
        << "held back: " << text.mid(at, 40).toStdString();
    // A few lines a second, each with its count of the held ones; a line is
    // at most FFmpeg's 1 KiB and the logger's head.
    const qint64 seconds = elapsed.elapsed() / 1000 + 1;
    EXPECT_LE(text.size(), seconds * QtMessageRoute::kLibraryLinesPerSecond * 2 * 1100);
}

INSTANTIATE_TEST_SUITE_P(StandardError, DecoderMessages,
                         ::testing::Values(StderrCase{"ReadPipe", false},
                                           StderrCase{"FullPipe", true}),
                         [](const ::testing::TestParamInfo<StderrCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace

namespace
{

// Parameter sets over and over: each still resets the decoder and restarts
// the drop, but the log hears of it a few times a second.
TEST(ScreenDecoderMessages, RepeatedParameterSetsLogAFewLinesASecond)
{
    auto log = CapturedLog::install(LogLevel::Trace);
    const H264Clip clip = makeH264Clip(320, 240, 10, ClipPattern::Flat);
    decoderThread decoder;
    decoder.start();
    constexpr int kRepeats = 300;
    QElapsedTimer elapsed;
    elapsed.start();
    for (int i = 0; i < kRepeats; ++i) {
        decoder.putPacket(clip.parameterSets.constData(), clip.parameterSets.size(), 256);
        decoder.putPacket(clip.frames[0].constData(), clip.frames[0].size(), 257);
    }
    const qint64 seconds = elapsed.elapsed() / 1000 + 1;
    const int resets = log->count(QStringLiteral("AirPlay reset codec parameter"));
    const int drops = log->count(QStringLiteral("drop frame"));
    log->stop();
    LogHub::instance()->setLoggingLevel(LogLevel::Info);
    EXPECT_GE(resets, 1);
    EXPECT_LE(resets, int(seconds + 1) * UnaskedBytesLog::kLinesPerSecond);
    EXPECT_LE(drops, int(seconds + 1) * UnaskedBytesLog::kLinesPerSecond);
}

} // namespace
