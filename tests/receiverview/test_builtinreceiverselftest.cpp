// The built-in receiver proved with our own caster: kivrun-cast casts a
// private X screen of one colour to the hub, listening on a loopback address
// of its own at the design ports, and the video view shows what arrived. The
// fixed ports are why the test runs in a network namespace of its own.

#include "core/appdatapaths.h"
#include "core/logdestination.h"
#include "core/loghub.h"
#include "core/settingsfiles.h"
#include "receiverview/videoframe.h"
#include "receiverview/videopreview.h"
#include "receiverview/videopreviewimpl.h"
#include "receiverview/videopreviewserver.h"
#include "tests/capture/xscene.h"
#include "tests/support/netnamespace.h"
#include "tests/support/pulsedaemon.h"
#include "tests/support/testhub.h"
#include "tests/support/waituntil.h"
#include "tests/support/xvfbserver.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace
{

// The screen's left and right halves.
constexpr uint32_t kLeftColour = 0x2090D0;
constexpr uint32_t kRightColour = 0xD06020;
constexpr const char *kReceiverIp = "127.0.0.240";
// Where the caster connects from: the source address of loopback routes.
constexpr const char *kCasterIp = "127.0.0.1";
constexpr int kCastWaitMs = 60000;

// Log lines and Qt's debug lines of this process, from any thread.
class CapturedLines : public QsLogging::Destination
{
public:
    void write(const QString &text, LogLevel) override { add(text); }
    bool isUsable() override { return true; }

    void add(const QString &line)
    {
        QMutexLocker lock(&m_mutex);
        m_lines.append(line);
    }
    QStringList matching(const QString &needle) const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines.filter(needle);
    }

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
};

std::shared_ptr<CapturedLines> s_lines;

void onQtMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (s_lines) {
        s_lines->add(message);
    }
}

// What the render path was handed, on the screen decoder's thread.
struct RenderedFrames {
    QMutex mutex;
    int count = 0;
    VideoFrame last;
};

// 0xRRGGBB mean over every eighth pixel of an area of a picture; the edges
// where the encoder blurs the two halves are left out by the caller.
uint32_t meanColour(const QImage &image, const QRect &area)
{
    quint64 r = 0;
    quint64 g = 0;
    quint64 b = 0;
    quint64 n = 0;
    for (int y = area.top(); y <= area.bottom(); y += 8) {
        for (int x = area.left(); x <= area.right(); x += 8) {
            const QRgb pixel = image.pixel(x, y);
            r += uint(qRed(pixel));
            g += uint(qGreen(pixel));
            b += uint(qBlue(pixel));
            ++n;
        }
    }
    return n == 0 ? 0 : uint32_t(((r / n) << 16) | ((g / n) << 8) | (b / n));
}

bool nearColour(uint32_t a, uint32_t b, int tolerance = 24)
{
    for (int shift : {16, 8, 0}) {
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) {
            return false;
        }
    }
    return true;
}

// The session server's connections still open on this side: established,
// or left half-closed by a server that never closed its end.
int openSessionConnections(quint16 port)
{
    QFile file(QStringLiteral("/proc/self/net/tcp"));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QString localPort = QStringLiteral(":%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    int open = 0;
    const QList<QByteArray> rows = file.readAll().split('\n');
    for (int i = 1; i < rows.size(); ++i) {
        const QStringList fields =
            QString::fromLatin1(rows.at(i)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() < 4 || !fields.at(1).endsWith(localPort)) {
            continue;
        }
        const QString state = fields.at(3);
        open += state == QLatin1String("01") || state == QLatin1String("08") ? 1 : 0;
    }
    return open;
}

QString castLog()
{
    QFile file(getAppDataPath() + QStringLiteral("/kivrun-cast.txt"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(BuiltInReceiverSelfTest, OwnCastArrivesDecodedAndEndsAtTeardown)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    XvfbServer xvfb;
    ASSERT_TRUE(xvfb.start(1280, 720)) << "no private X server";
    XScene scene(xvfb.display());
    ASSERT_TRUE(scene.isOpen());
    scene.addWindow(QRect(0, 0, 640, 720), kLeftColour);
    scene.addWindow(QRect(640, 0, 640, 720), kRightColour);
    // A strip along the bottom edge that keeps changing: the capture hands
    // on a picture for every change, so the frames do not hang on how long
    // the caster takes to start on a loaded machine.
    const unsigned long strip = scene.addWindow(QRect(0, 712, 1280, 8), 0x000000);
    scene.warpPointer(1279, 719);
    scene.sync();
    PulseDaemon sound;
    ASSERT_TRUE(sound.start({{QStringLiteral("speakers"), QStringLiteral("Speakers")}}));
    ASSERT_TRUE(sound.playTone(440.0, 0.3, 20000));

    s_lines = std::make_shared<CapturedLines>();
    LogHub::instance()->addDestination(s_lines);
    LogHub::instance()->setLoggingLevel(LogLevel::Debug);
    qInstallMessageHandler(&onQtMessage);

    // The hub as the product makes it, but on an address of its own.
    SettingsFiles::writeSetting(QStringLiteral("tvmirror_cross_network_mode"), 0);
    TestHub::installServiceKey();
    VideoPreviewServerOptions options;
    options.listenAddress = QHostAddress(QLatin1String(kReceiverIp));
    // The hub lives as long as the process: run again, the case finds the
    // one it made the first time, on the same address.
    ASSERT_TRUE(VideoPreviewServer::setOptions(options) ||
                VideoPreviewServer::options().listenAddress == options.listenAddress);

    VideoPreview view;
    QStringList infos;
    QObject::connect(&view, &VideoPreview::FrameInfoChanged, &view,
                     [&infos](int w, int h, bool portrait) {
                         infos.append(QStringLiteral("%1x%2 %3").arg(w).arg(h).arg(portrait));
                     });
    auto rendered = std::make_shared<RenderedFrames>();
    QObject::connect(
        view.renderPath(), &VideoPreviewImpl::signalRenderFrame, view.renderPath(),
        [rendered](VideoFrame frame) {
            if (!frame.isValid()) {
                return;
            }
            QMutexLocker lock(&rendered->mutex);
            rendered->last = frame;
            ++rendered->count;
        },
        Qt::DirectConnection);
    view.setTvMirrorReady(QLatin1String(kCasterIp), true);

    QProcess cast;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), xvfb.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("PULSE_SERVER"), sound.serverAddress());
    cast.setProcessEnvironment(env);
    cast.setProcessChannelMode(QProcess::MergedChannels);
    cast.start(QStringLiteral(KIVRUN_CAST_PATH),
               {QLatin1String(kReceiverIp), QStringLiteral("--direct"), QStringLiteral("--seconds"),
                QStringLiteral("3")});
    ASSERT_TRUE(cast.waitForStarted(5000));
    QTimer flicker;
    bool lit = false;
    QObject::connect(&flicker, &QTimer::timeout, &flicker, [&] {
        lit = !lit;
        scene.setColour(strip, lit ? 0xFFFFFF : 0x000000);
        scene.sync();
    });
    flicker.start(40);
    const bool ended = waitUntil([&] { return cast.state() == QProcess::NotRunning; }, kCastWaitMs);
    flicker.stop();
    if (!ended) {
        cast.kill();
        cast.waitForFinished(5000);
    }
    const QString output = QString::fromLocal8Bit(cast.readAll());
    const QString log = castLog();
    ASSERT_TRUE(ended) << output.toStdString();
    EXPECT_EQ(cast.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(cast.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QLatin1String("stopped"))) << output.toStdString();
    EXPECT_TRUE(log.contains(QLatin1String("session status 0"))) << output.toStdString();
    // The receiver answered OPTIONS: the session never lost its connection.
    EXPECT_FALSE(log.contains(QLatin1String("session status 259")));

    // Queued reports reach the view.
    EXPECT_TRUE(waitUntil([&] { return !infos.isEmpty(); }, 5000));
    EXPECT_EQ(infos.value(0), QStringLiteral("1280x720 0"));
    {
        QMutexLocker lock(&rendered->mutex);
        EXPECT_GE(rendered->count, 10) << log.toStdString();
        ASSERT_TRUE(rendered->last.isValid());
        EXPECT_EQ(rendered->last.size(), QSize(1280, 720));
        const QImage image = rendered->last.to(AV_PIX_FMT_BGRA, QSize(1280, 720)).toImage();
        ASSERT_FALSE(image.isNull());
        const uint32_t left = meanColour(image, QRect(16, 16, 600, 688));
        const uint32_t right = meanColour(image, QRect(664, 16, 600, 688));
        EXPECT_TRUE(nearColour(left, kLeftColour)) << std::hex << left;
        EXPECT_TRUE(nearColour(right, kRightColour)) << std::hex << right;
    }

    // TEARDOWN closes the mirror and the session connection.
    EXPECT_TRUE(waitUntil(
        [] { return !s_lines->matching(QStringLiteral("--video_close 127.0.0.1")).isEmpty(); },
        5000));
    EXPECT_TRUE(waitUntil([&] { return openSessionConnections(options.sessionPort) == 0; }, 5000))
        << openSessionConnections(options.sessionPort);
    // The AAC sound arrived as undecoded packets: selector 2, no data.
    EXPECT_FALSE(
        s_lines->matching(QStringLiteral("play Audio type and len \"127.0.0.1\" 2 0")).isEmpty())
        << s_lines->matching(QStringLiteral("udio")).join(QLatin1Char('\n')).toStdString();

    qInstallMessageHandler(nullptr);
    sound.stop();
}
