#include "core/loghub.h"
#include "receiverview/fragmentassembler.h"
#include "receiverview/imageloader.h"
#include "receiverview/stillpicturedecoder.h"
#include "tests/receiverview/stillpicturebytes.h"
#include "tests/support/capturedlog.h"
#include "tests/support/netnamespace.h"
#include "tests/support/processmemory.h"
#include "tests/support/waituntil.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{

void putInt(QByteArray &bytes, int offset, qint32 value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[offset + i] = char(quint32(value) >> (24 - 8 * i));
    }
}

// One reply datagram; length < 0 writes the payload's own length.
QByteArray fragment(qint32 total, qint32 index, qint32 last, const QByteArray &payload,
                    qint32 kind = 1, std::optional<qint32> length = std::nullopt)
{
    QByteArray datagram(FragmentAssembler::kHeaderSize, '\0');
    putInt(datagram, 0, kind);
    putInt(datagram, 16, total);
    putInt(datagram, 20, index);
    putInt(datagram, 24, last);
    putInt(datagram, 36, length.value_or(payload.size()));
    putInt(datagram, 40, 7);
    return datagram + payload;
}

// A picture cut into `parts` fragments of its bytes.
std::vector<QByteArray> picture(const QByteArray &bytes, int parts, qint32 total = -1)
{
    std::vector<QByteArray> out;
    const int step = (bytes.size() + parts - 1) / parts;
    for (int i = 0; i < parts; ++i) {
        out.push_back(
            fragment(total < 0 ? bytes.size() : total, i, parts - 1, bytes.mid(i * step, step)));
    }
    return out;
}

std::vector<QByteArray> operator+(std::vector<QByteArray> a, const std::vector<QByteArray> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const QByteArray kA = QByteArray("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
const QByteArray kB = QByteArray("bbbbbbbbbbbbbbbbbbbbbbbbb");

struct AssemblyCase {
    const char *name;
    bool primed; // a picture already completed, so the next can be delivered
    std::vector<QByteArray> datagrams;
    std::vector<QByteArray> delivered;
};

class FragmentAssembly : public ::testing::TestWithParam<AssemblyCase>
{
};

TEST_P(FragmentAssembly, DeliversExactlyThePicturesThatArrivedWhole)
{
    FragmentAssembler assembler;
    if (GetParam().primed) {
        for (const QByteArray &datagram : picture("prime", 3)) {
            ASSERT_FALSE(assembler.handleDatagram(datagram));
        }
        ASSERT_TRUE(assembler.isGapFree());
    }
    std::vector<QByteArray> delivered;
    for (const QByteArray &datagram : GetParam().datagrams) {
        if (auto image = assembler.handleDatagram(datagram)) {
            delivered.push_back(*image);
        }
    }
    EXPECT_EQ(delivered, GetParam().delivered);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, FragmentAssembly,
    ::testing::Values(
        AssemblyCase{
            "FirstPictureOfAFreshStateIsDropped", false, picture(kA, 3) + picture(kB, 3), {kB}},
        AssemblyCase{"ThreeFragments", true, picture(kA, 3), {kA}},
        AssemblyCase{"FiveFragments", true, picture(kA, 5), {kA}},
        AssemblyCase{"LostMiddleSpoilsOnlyThatPicture",
                     true,
                     std::vector<QByteArray>{picture(kA, 3)[0], picture(kA, 3)[2]} + picture(kB, 3),
                     {kB}},
        AssemblyCase{"ReorderedIsSpoilt",
                     true,
                     {picture(kA, 3)[0], picture(kA, 3)[2], picture(kA, 3)[1]},
                     {}},
        AssemblyCase{"RepeatedIsSpoilt",
                     true,
                     {picture(kA, 3)[0], picture(kA, 3)[1], picture(kA, 3)[1], picture(kA, 3)[2]},
                     {}},
        AssemblyCase{"TotalThatDoesNotAddUp", true, picture(kA, 3, 31) + picture(kB, 3), {kB}},
        // An open picture within 2500 bytes of its total is dropped...
        AssemblyCase{"OpenPictureDropped",
                     true,
                     std::vector<QByteArray>{picture(kA, 4)[0], picture(kA, 4)[1]} + picture(kB, 3),
                     {kB}},
        // ...beyond it, it is delivered when the next picture begins.
        AssemblyCase{
            "OpenPictureBeyondItsTotalDelivered",
            true,
            {fragment(100, 0, 3, QByteArray(2000, 'x')), fragment(100, 1, 3, QByteArray(601, 'y'))},
            {}},
        AssemblyCase{"OpenPictureBeyondItsTotalDeliveredAtTheNext",
                     true,
                     std::vector<QByteArray>{fragment(100, 0, 3, QByteArray(2000, 'x')),
                                             fragment(100, 1, 3, QByteArray(601, 'y'))} +
                         picture(kB, 3),
                     {QByteArray(2000, 'x') + QByteArray(601, 'y'), kB}},
        AssemblyCase{"OpenPictureAtExactlyTheMarginDropped",
                     true,
                     std::vector<QByteArray>{fragment(100, 0, 3, QByteArray(2000, 'x')),
                                             fragment(100, 1, 3, QByteArray(600, 'y'))} +
                         picture(kB, 3),
                     {kB}},
        AssemblyCase{"OneFragmentPicturesNeverDelivered",
                     true,
                     picture(kA, 1) + picture(kA, 1) + picture(kA, 1),
                     {}},
        // A one-fragment picture's bytes stay in front of the next picture.
        AssemblyCase{"OneFragmentSpoilsTheNext", true, picture(kA, 1) + picture(kB, 3), {}},
        AssemblyCase{"TwoFragmentPicturesNeverDelivered",
                     true,
                     picture(kA, 2) + picture(kA, 2) + picture(kB, 3),
                     {kB}},
        AssemblyCase{"OtherKindIgnored",
                     true,
                     {picture(kA, 3)[0], fragment(30, 1, 2, "zz", 2), picture(kA, 3)[1],
                      fragment(30, 2, 2, "zz", 2), picture(kA, 3)[2]},
                     {kA}},
        AssemblyCase{
            "ShortDatagramIgnored",
            true,
            {picture(kA, 3)[0], picture(kA, 3)[1].left(43), picture(kA, 3)[1], picture(kA, 3)[2]},
            {kA}},
        AssemblyCase{"LyingLengthsIgnored",
                     true,
                     {picture(kA, 3)[0], fragment(30, 1, 2, "zz", 1, 3), picture(kA, 3)[1],
                      fragment(30, 2, 2, "zz", 1, -1), picture(kA, 3)[2]},
                     {kA}},
        AssemblyCase{"NegativeIndexSpoils",
                     true,
                     std::vector<QByteArray>{fragment(30, -1, 2, "zz")} + picture(kA, 3) +
                         picture(kB, 3),
                     {kB}}),
    [](const ::testing::TestParamInfo<AssemblyCase> &info) {
        return std::string(info.param.name);
    });

TEST(FragmentAssemblyBound, CollectedBytesStopAtTheBoundAndTheNextPictureRecovers)
{
    FragmentAssembler assembler;
    for (const QByteArray &datagram : picture("prime", 3)) {
        assembler.handleDatagram(datagram);
    }
    const QByteArray mebibyte(1024 * 1024, 'm');
    for (int i = 0; i < 20; ++i) {
        EXPECT_FALSE(assembler.handleDatagram(fragment(mebibyte.size(), 0, 0, mebibyte)));
        EXPECT_LE(assembler.collectedSize(), FragmentAssembler::kMaxCollectedBytes);
    }
    EXPECT_EQ(assembler.collectedSize(), FragmentAssembler::kMaxCollectedBytes);
    EXPECT_FALSE(assembler.isGapFree());
    // The picture that meets the full collection is spoilt; the one after it
    // comes through.
    std::vector<QByteArray> delivered;
    for (const QByteArray &datagram : picture(kA, 3) + picture(kB, 3)) {
        if (auto image = assembler.handleDatagram(datagram)) {
            delivered.push_back(*image);
        }
    }
    EXPECT_EQ(delivered, std::vector<QByteArray>{kB});
}

TEST(ImageLoaderRequest, IsTheFiftyByteScreenCapRequest)
{
    QByteArray expected = QByteArray::fromHex("0000001a") + QByteArray(8, '\0') +
                          QByteArray::fromHex("0000000c") + QByteArray(4, '\0') + "getScreenCap" +
                          QByteArray(18, '\0');
    EXPECT_EQ(ImageLoader::screenCapRequest(), expected);
    EXPECT_EQ(expected.size(), 50);
}

QByteArray pngBytes(const QColor &colour = QColor(10, 120, 200))
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(ImageLoaderLoopback, PicturesFromTheSecondOnCarryTheReceiversBytes)
{
    // The receiver's fixed port: never bound in the host's network, where a
    // client on the same desktop may hold it.
    KIVRUN_REQUIRE_NET_NAMESPACE();
    // As at process start: no picture completed yet.
    FragmentAssembler::processState() = FragmentAssembler();
    QUdpSocket fake;
    ASSERT_TRUE(fake.bind(QHostAddress(QStringLiteral("127.0.0.177")), 48689))
        << fake.errorString().toStdString();
    // The receiver's screen changes between two pictures: a picture the
    // same as the last one delivered is not delivered again.
    const QByteArray pngs[] = {pngBytes(), pngBytes(QColor(200, 30, 30))};
    ASSERT_GT(pngs[0].size(), 30);

    QObject context;
    QList<QByteArray> images;
    ImageLoader loader(QStringLiteral("127.0.0.177"));
    QObject::connect(
        &loader, &ImageLoader::imageLoadSuccess, &context,
        [&images](const QByteArray &image) { images.append(image); }, Qt::QueuedConnection);
    loader.startThread();

    QList<QByteArray> requests;
    QElapsedTimer clock;
    clock.start();
    while (images.size() < 3 && clock.elapsed() < 10000) {
        if (fake.waitForReadyRead(20)) {
            while (fake.hasPendingDatagrams()) {
                const QNetworkDatagram request = fake.receiveDatagram();
                requests.append(request.data());
                for (const QByteArray &datagram : picture(pngs[requests.size() % 2], 3)) {
                    fake.writeDatagram(datagram, request.senderAddress(), request.senderPort());
                }
            }
        }
        QCoreApplication::processEvents();
    }
    loader.stopThread();
    QCoreApplication::processEvents();

    ASSERT_GE(images.size(), 3);
    // The first answer completed the fresh state's first picture: not delivered.
    EXPECT_GE(requests.size(), images.size() + 1);
    for (int i = 0; i < images.size(); ++i) {
        EXPECT_TRUE(images[i] == pngs[0] || images[i] == pngs[1]);
        if (i > 0) {
            EXPECT_NE(images[i], images[i - 1]);
        }
    }
    for (const QByteArray &request : qAsConst(requests)) {
        EXPECT_EQ(request, ImageLoader::screenCapRequest());
    }
}

// A receiver whose picture port is not bound yet when the view starts (or
// that restarts mid-run): each request meanwhile comes back as a port
// unreachable. Once the port answers, the pictures come: after one such
// answer the loader had never read a datagram again, though it kept asking
// and the receiver kept answering.
TEST(ImageLoaderLoopback, PicturesComeOnceThePortOpensAndAfterItClosesAgain)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const QString receiver = QStringLiteral("127.0.0.175");
    FragmentAssembler::processState() = FragmentAssembler();
    const auto log = CapturedLog::install(LogLevel::Debug);
    const auto refusals = [&log] { return log->count(QStringLiteral("socket error")); };
    QObject context;
    QList<QByteArray> images;
    ImageLoader loader(receiver);
    QObject::connect(
        &loader, &ImageLoader::imageLoadSuccess, &context,
        [&images](const QByteArray &image) { images.append(image); }, Qt::QueuedConnection);
    const QByteArray pngs[] = {pngBytes(), pngBytes(QColor(200, 30, 30))};
    // Answers each request with the next picture until `count` have come.
    const auto serve = [&](QUdpSocket &fake, int count) {
        int answered = 0;
        QElapsedTimer clock;
        clock.start();
        while (images.size() < count && clock.elapsed() < 15000) {
            if (fake.waitForReadyRead(20)) {
                while (fake.hasPendingDatagrams()) {
                    const QNetworkDatagram request = fake.receiveDatagram();
                    for (const QByteArray &datagram : picture(pngs[++answered % 2], 3)) {
                        fake.writeDatagram(datagram, request.senderAddress(), request.senderPort());
                    }
                }
            }
            QCoreApplication::processEvents();
        }
        return images.size() >= count;
    };
    loader.startThread();
    // Requests meet the closed port, and the loader reads what came back.
    EXPECT_TRUE(waitUntil([&] { return refusals() >= 2; }));
    {
        QUdpSocket fake;
        ASSERT_TRUE(fake.bind(QHostAddress(receiver), 48689)) << fake.errorString().toStdString();
        // The first picture completed in the process is not delivered.
        EXPECT_TRUE(serve(fake, 2)) << images.size() << " pictures after the port opened";
    }
    // The receiver restarts: its port is closed a while, then answers again.
    const int refusedBefore = refusals();
    EXPECT_TRUE(waitUntil([&] { return refusals() > refusedBefore; }));
    {
        QUdpSocket fake;
        ASSERT_TRUE(fake.bind(QHostAddress(receiver), 48689)) << fake.errorString().toStdString();
        EXPECT_TRUE(serve(fake, images.size() + 2))
            << images.size() << " pictures after the restart";
        loader.stopThread();
    }
    QCoreApplication::processEvents();
    log->stop();
    LogHub::instance()->setLoggingLevel(LogLevel::Info);
}

// What a receiver (or anyone who sends from its address and port) may put
// on the picture channel, each as fast as the loader takes it, for two
// seconds: junk, fragments that never end or lie about their length, a
// whole picture repeated, pictures nobody asked for. The loader keeps
// asking every 200 ms, its memory stays near the collection's bound, its
// log grows by a few lines a second, it delivers no picture it was not
// asked for and none twice, it stops on time, and the next picture the
// receiver sends in answer comes through.
TEST(ImageLoaderFlood, NoKindOfDatagramsHoldsTheLoader)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const QString receiver = QStringLiteral("127.0.0.176");
    QUdpSocket fake;
    ASSERT_TRUE(fake.bind(QHostAddress(receiver), 48689)) << fake.errorString().toStdString();
    QList<QByteArray> pictures;
    for (int i = 0; i < 12; ++i) {
        pictures.append(pngBytes(QColor(i * 20, 100, 255 - i * 20)));
    }
    quint32 noise = 4711;
    const auto random = [&noise](int below) {
        noise = noise * 1103515245u + 12345u;
        return int((noise >> 8) % quint32(below));
    };
    qint32 unendedIndex = 0;
    int unaskedNext = 0;
    const struct {
        const char *name;
        std::function<std::vector<QByteArray>()> burst;
        int mostDelivered; // during the flood; -1: as many as were asked for
    } rows[] = {
        {"junk",
         [&] {
             std::vector<QByteArray> out;
             for (int i = 0; i < 32; ++i) {
                 QByteArray junk(random(1500), '\0');
                 for (char &c : junk) {
                     c = char(random(256));
                 }
                 out.push_back(junk);
             }
             out.push_back(QByteArray());
             out.push_back(fragment(10, 0, 2, "xx", 2)); // another kind
             return out;
         },
         0},
        {"a picture that never ends",
         [&] {
             std::vector<QByteArray> out;
             for (int i = 0; i < 16; ++i) {
                 out.push_back(
                     fragment(1 << 30, unendedIndex++, 0x7fffffff, QByteArray(60000, 'u')));
             }
             return out;
         },
         0},
        {"cut and lying fragments",
         [&] {
             std::vector<QByteArray> out;
             for (int i = 0; i < 16; ++i) {
                 out.push_back(fragment(100, i % 3, 2, QByteArray(30, 'c')).left(43));
                 out.push_back(fragment(100, i % 3, 2, "short", 1, 60000));
                 out.push_back(fragment(100, i % 3, 2, "negative", 1, -1));
             }
             return out;
         },
         0},
        {"the same picture repeated", [&] { return picture(pictures[0], 3); }, 1},
        // Each left open with more bytes than its total, so the next one's
        // first fragment delivers it (a debug line each, 100 a second).
        {"pictures left open",
         [&] {
             return std::vector<QByteArray>{
                 fragment(10, 0, 5, QByteArray(3000, char('o' + unaskedNext++ % 10))),
                 fragment(10, 1, 5, "x")};
         },
         -1},
        {"pictures nobody asked for", [&] { return picture(pictures[1 + unaskedNext++ % 10], 3); },
         -1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        FragmentAssembler::processState() = FragmentAssembler();
        const auto log = CapturedLog::install(LogLevel::Debug);
        QElapsedTimer rowClock;
        rowClock.start();
        QObject context;
        QList<QByteArray> delivered;
        ImageLoader loader(receiver);
        QObject::connect(
            &loader, &ImageLoader::imageLoadSuccess, &context,
            [&delivered](const QByteArray &image) { delivered.append(image); },
            Qt::QueuedConnection);
        const qint64 before = ownStatusMiB("VmRSS:");
        ASSERT_TRUE(resetPeakMemory());
        loader.startThread();
        // The first request tells where the loader listens.
        ASSERT_TRUE(fake.waitForReadyRead(5000));
        const QNetworkDatagram first = fake.receiveDatagram();
        int requests = 1;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 2000) {
            for (const QByteArray &datagram : row.burst()) {
                fake.writeDatagram(datagram, first.senderAddress(), first.senderPort());
            }
            while (fake.hasPendingDatagrams()) {
                fake.receiveDatagram();
                ++requests;
            }
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        // A request every 200 ms, however busy the channel.
        EXPECT_GE(requests, 6);
        const int floodDelivered = delivered.size();
        if (row.mostDelivered >= 0) {
            EXPECT_LE(floodDelivered, row.mostDelivered);
        } else {
            EXPECT_LE(floodDelivered, requests + ImageLoader::kMaxAskedPictures);
        }
        int repeats = 0;
        for (int i = 1; i < delivered.size(); ++i) {
            repeats += delivered[i] == delivered[i - 1] ? 1 : 0;
        }
        EXPECT_EQ(repeats, 0);
        EXPECT_LT(ownStatusMiB("VmHWM:") - before, 3 * FragmentAssembler::kMaxCollectedBytes >> 20);

        // The receiver answers again: its next picture comes through.
        const QByteArray answer = pngBytes(QColor(1, 2, 3));
        QElapsedTimer recovery;
        recovery.start();
        while (!delivered.contains(answer) && recovery.elapsed() < 10000) {
            if (fake.waitForReadyRead(20)) {
                while (fake.hasPendingDatagrams()) {
                    const QNetworkDatagram request = fake.receiveDatagram();
                    for (const QByteArray &datagram : picture(answer, 3)) {
                        fake.writeDatagram(datagram, request.senderAddress(), request.senderPort());
                    }
                }
            }
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(delivered.contains(answer));

        QElapsedTimer stopping;
        stopping.start();
        loader.stopThread();
        EXPECT_LT(stopping.elapsed(), 1000);
        QCoreApplication::processEvents();
        while (fake.hasPendingDatagrams()) {
            fake.receiveDatagram();
        }
        // Three lines a second of what changed nothing, and a line at most
        // for each picture handed on.
        const qint64 seconds = (rowClock.elapsed() + 999) / 1000;
        EXPECT_LE(log->lines().size(), 3 * seconds + 2 + delivered.size())
            << log->lines().join('\n').toStdString();
        log->stop();
    }
    LogHub::instance()->setLoggingLevel(LogLevel::Info);
}

// The header's size decides before anything is decoded: up to 8192 on each
// side is shown, anything larger (or a header that only claims it) is not.
TEST(StillPictureDecoder, SizesAboveTheBoundAreRefusedUndecoded)
{
    using StillPictureBytes::bmpClaiming;
    using StillPictureBytes::png;
    using StillPictureBytes::pngClaiming;
    using Outcome = StillPictureDecoder::Outcome;
    const struct {
        const char *name;
        QByteArray bytes;
        Outcome outcome;
        QSize size;
    } cases[] = {
        {"1x1", png(1, 1), Outcome::Decoded, {1, 1}},
        {"8192 wide", png(8192, 1), Outcome::Decoded, {8192, 1}},
        {"8192 high", png(1, 8192), Outcome::Decoded, {1, 8192}},
        {"8193 wide", pngClaiming(8193, 1), Outcome::TooLarge, {8193, 1}},
        {"8193 high", pngClaiming(1, 8193), Outcome::TooLarge, {1, 8193}},
        {"png claiming 100000 square",
         pngClaiming(100000, 100000),
         Outcome::TooLarge,
         {100000, 100000}},
        // Qt's reader tells no size for this header: refused as well.
        {"bmp claiming 50000 square", bmpClaiming(50000, 50000), Outcome::NotAPicture, {}},
        {"bmp 2x2", bmpClaiming(2, 2), Outcome::Decoded, {2, 2}},
        {"gif 3x2", StillPictureBytes::gif(3, 2, 1, 1), Outcome::Decoded, {3, 2}},
        // Qt's reader names the frame's size; the decode allocates the screen.
        {"gif screen 1536x65535",
         StillPictureBytes::gif(1536, 65535, 1, 1),
         Outcome::TooLarge,
         {1536, 65535}},
        {"gif with an empty screen", StillPictureBytes::gif(0, 0, 2, 2), Outcome::NotAPicture, {}},
        {"not a picture", "not a picture", Outcome::NotAPicture, {}},
        {"cut png", png(64, 48).left(40), Outcome::NotAPicture, {}},
        {"empty", QByteArray(), Outcome::NotAPicture, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const StillPictureDecoder::Result result = StillPictureDecoder::decode(c.bytes);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.image.isNull(), c.outcome != Outcome::Decoded);
        if (c.outcome == Outcome::Decoded) {
            EXPECT_EQ(result.image.size(), c.size);
        }
        if (c.outcome == Outcome::TooLarge) {
            EXPECT_EQ(result.headerSize, c.size);
        }
    }
}

} // namespace
