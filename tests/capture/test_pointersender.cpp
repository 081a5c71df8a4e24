// The pointer sender: datagrams received on a loopback UDP socket on the
// receiver's port, with the header and a PNG that decodes.

#include "capture/desktop_mouse.h"
#include "core/settingsfiles.h"
#include "platform/cursorsource.h"
#include "tests/capture/xscene.h"
#include "tests/support/platformfakes.h"
#include "tests/support/testrunner.h"
#include "tests/support/waituntil.h"
#include "tests/support/xvfbserver.h"

#include <QElapsedTimer>
#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace
{

// A fake receiver's pointer port on its own loopback address.
class PointerPort
{
public:
    explicit PointerPort(const char *address)
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(desktop_mouse::kPort);
        inet_pton(AF_INET, address, &local.sin_addr);
        const int one = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        m_bound = bind(m_fd, reinterpret_cast<sockaddr *>(&local), sizeof(local)) == 0;
    }
    ~PointerPort() { close(m_fd); }
    bool isBound() const { return m_bound; }
    // The next datagram within timeoutMs, or empty.
    QByteArray receive(int timeoutMs)
    {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) {
            return QByteArray();
        }
        QByteArray data(65536, '\0');
        const ssize_t n = recv(m_fd, data.data(), static_cast<size_t>(data.size()), 0);
        data.resize(n > 0 ? static_cast<int>(n) : 0);
        return data;
    }
    void drain()
    {
        while (!receive(0).isEmpty()) {
        }
    }

private:
    int m_fd = -1;
    bool m_bound = false;
};

uint32_t le32(const QByteArray &data, int offset)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<uint8_t>(data[offset + i]);
    }
    return value;
}

CursorImage colourCursor(QPoint position, QPoint hotSpot, int side, uint32_t argb)
{
    CursorImage image;
    image.showing = true;
    image.position = position;
    image.hotSpot = hotSpot;
    image.kind = CursorImage::Kind::Colour;
    image.width = image.height = side;
    image.argb.assign(static_cast<size_t>(side) * side, argb);
    return image;
}

class PointerSenderTest : public ::testing::Test
{
protected:
    void SetUp() override { setScreen(1920, 1080); }
    // Each test listens on a loopback address of its own: tests run in parallel.
    void listen(const char *address)
    {
        m_address = QString::fromLatin1(address);
        m_port = std::make_unique<PointerPort>(address);
        ASSERT_TRUE(m_port->isBound());
    }
    void setScreen(int width, int height)
    {
        m_topology.m_monitors = {
            DisplayMonitor{"screen", "screen", "screen", QRect(0, 0, width, height), true, true}};
    }
    QString m_address;
    std::unique_ptr<PointerPort> m_port;
    FakeDisplayTopology m_topology;
    FakeCursor m_cursor;
};

TEST_F(PointerSenderTest, PositionIsTheImagesTopLeftOnA1920By1080Grid)
{
    listen("127.0.0.41");
    struct Case {
        int screenWidth, screenHeight;
        QPoint position, hotSpot;
        int x, y;
    } cases[] = {{1920, 1080, {0, 0}, {0, 0}, 0, 0},
                 {1920, 1080, {100, 100}, {4, 8}, 96, 92},
                 {1366, 768, {683, 384}, {0, 0}, 960, 540},
                 {1920, 1080, {2500, 100}, {0, 0}, 2500, 100}};
    desktop_mouse sender(m_address);
    sender.startSendMouse();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.position.x() << "," << c.position.y());
        setScreen(c.screenWidth, c.screenHeight);
        m_cursor.set(colourCursor(c.position, c.hotSpot, 8, 0xFF00FF00));
        // The layout is read twice a second: the first datagram placed on
        // the new one, or the last one of two seconds.
        QByteArray datagram;
        QElapsedTimer waited;
        waited.start();
        do {
            datagram = m_port->receive(2000);
        } while (datagram.size() >= desktop_mouse::kHeaderBytes &&
                 (le32(datagram, 4) != 1u || static_cast<int32_t>(le32(datagram, 8)) != c.x ||
                  static_cast<int32_t>(le32(datagram, 12)) != c.y) &&
                 waited.elapsed() < 2000);
        ASSERT_GE(datagram.size(), desktop_mouse::kHeaderBytes);
        EXPECT_EQ(le32(datagram, 0), 0x2929u);
        EXPECT_EQ(le32(datagram, 4), 1u);
        EXPECT_EQ(static_cast<int32_t>(le32(datagram, 8)), c.x);
        EXPECT_EQ(static_cast<int32_t>(le32(datagram, 12)), c.y);
        const uint32_t pngLength = le32(datagram, 16);
        EXPECT_EQ(datagram.mid(20, 12), QByteArray(12, '\0'));
        ASSERT_EQ(datagram.size(), 32 + static_cast<int>(pngLength));
        QImage image;
        ASSERT_TRUE(image.loadFromData(datagram.mid(32), "PNG"));
        EXPECT_EQ(image.size(), QSize(8, 8));
        EXPECT_EQ(image.pixel(3, 3), 0xFF00FF00u);
    }
    sender.stopSendMouse();
}

TEST_F(PointerSenderTest, HiddenPointerIsAHeaderAlone)
{
    listen("127.0.0.44");
    CursorImage hidden;
    m_cursor.set(hidden);
    desktop_mouse sender(m_address);
    sender.startSendMouse();
    const QByteArray datagram = m_port->receive(2000);
    sender.stopSendMouse();
    ASSERT_EQ(datagram.size(), 32);
    EXPECT_EQ(le32(datagram, 0), 0x2929u);
    EXPECT_EQ(le32(datagram, 4), 0u);
    EXPECT_EQ(le32(datagram, 8), 0u);
    EXPECT_EQ(le32(datagram, 12), 0u);
    EXPECT_EQ(le32(datagram, 16), 0u);
}

TEST_F(PointerSenderTest, PausedOrExtendedSendsNothingAndStillStops)
{
    listen("127.0.0.45");
    m_cursor.set(colourCursor({10, 10}, {0, 0}, 4, 0xFFFFFFFF));
    desktop_mouse sender(m_address);
    sender.pauseSendMouse(true); // before the start too
    sender.startSendMouse();
    EXPECT_TRUE(m_port->receive(200).isEmpty());
    sender.pauseSendMouse(false);
    EXPECT_FALSE(m_port->receive(2000).isEmpty());

    // The switch is read twice a second: datagrams stop within that.
    SettingsFiles::writeSetting(QStringLiteral("extend_screen_enable"), 1);
    EXPECT_TRUE(waitUntil(
        [&] {
            m_port->drain();
            return m_port->receive(200).isEmpty();
        },
        3000));
    QElapsedTimer timer;
    timer.start();
    sender.stopSendMouse();
    EXPECT_LT(timer.elapsed(), 1000);
    SettingsFiles::writeSetting(QStringLiteral("extend_screen_enable"), 0);
}

// The PNG in the datagrams: decoded to the colour of its pixel (1, 1).
QRgb pictureColour(const QByteArray &datagram)
{
    QImage image;
    if (datagram.size() <= desktop_mouse::kHeaderBytes ||
        !image.loadFromData(datagram.mid(desktop_mouse::kHeaderBytes), "PNG")) {
        return 0;
    }
    return image.pixel(1, 1);
}

// Every pass sends a datagram with the picture, and the picture is encoded
// only when it changed: a new serial with new pixels, or new pixels from a
// source without serials. A new serial over the same pixels, a move and a
// hidden spell encode nothing.
TEST_F(PointerSenderTest, PictureIsEncodedOnlyWhenItChanges)
{
    listen("127.0.0.46");
    CursorImage cursor = colourCursor({100, 100}, {0, 0}, 8, 0xFF00FF00);
    cursor.serial = 7;
    m_cursor.set(cursor);
    desktop_mouse sender(m_address);
    sender.startSendMouse();
    // The datagram once the sender has passed over the cursor just set:
    // what was sent before its read is drained, so the next one carries it.
    auto next = [&] {
        EXPECT_TRUE(m_cursor.waitForRead(2000));
        m_port->drain();
        return m_port->receive(2000);
    };
    struct Step {
        const char *what;
        QPoint position;
        unsigned long serial;
        uint32_t argb;
        int encodings;
    } steps[] = {{"moved, same serial", {200, 150}, 7, 0xFF00FF00, 1},
                 {"new serial, new pixels", {200, 150}, 8, 0xFFFF0000, 2},
                 {"new serial, same pixels", {210, 150}, 9, 0xFFFF0000, 2},
                 {"no serial, new pixels", {210, 150}, 0, 0xFF0000FF, 3},
                 {"no serial, same pixels, moved", {300, 300}, 0, 0xFF0000FF, 3},
                 {"the first picture again", {300, 300}, 10, 0xFF00FF00, 4}};

    // A still pointer: one datagram every 16 ms at most, each with the same
    // PNG, which was encoded once.
    const QByteArray first = next();
    ASSERT_GT(first.size(), desktop_mouse::kHeaderBytes);
    EXPECT_EQ(pictureColour(first), 0xFF00FF00u);
    QElapsedTimer spell;
    spell.start();
    int datagrams = 0;
    while (spell.elapsed() < 400) {
        const QByteArray datagram = m_port->receive(100);
        if (!datagram.isEmpty()) {
            ++datagrams;
            EXPECT_EQ(datagram, first);
        }
    }
    EXPECT_GE(datagrams, 1);
    EXPECT_LE(datagrams, int(spell.elapsed() / 16) + 1);
    EXPECT_EQ(sender.pictureEncodings(), 1);

    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        cursor = colourCursor(step.position, {0, 0}, 8, step.argb);
        cursor.serial = step.serial;
        m_cursor.set(cursor);
        const QByteArray datagram = next();
        ASSERT_GT(datagram.size(), desktop_mouse::kHeaderBytes);
        EXPECT_EQ(static_cast<int32_t>(le32(datagram, 8)), step.position.x());
        EXPECT_EQ(pictureColour(datagram), step.argb);
        EXPECT_EQ(sender.pictureEncodings(), step.encodings);
    }

    // Hidden: a header alone; shown again with the same picture: no encoding.
    m_cursor.set(CursorImage());
    EXPECT_EQ(next().size(), desktop_mouse::kHeaderBytes);
    m_cursor.set(cursor);
    EXPECT_EQ(pictureColour(next()), 0xFF00FF00u);
    EXPECT_EQ(sender.pictureEncodings(), 4);
    sender.stopSendMouse();
}

TEST(PointerSender, StopWithoutStartReturnsAtOnce)
{
    desktop_mouse sender(QStringLiteral("127.0.0.42"));
    QElapsedTimer timer;
    timer.start();
    sender.stopSendMouse();
    EXPECT_LT(timer.elapsed(), 1000); // no thread to join: far below any wait
}

TEST(PointerSender, LargePngsAreReplacedByThe16By16Image)
{
    QImage noisy(64, 64, QImage::Format_ARGB32);
    uint32_t seed = 12345;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            seed = seed * 1103515245u + 12345u;
            noisy.setPixel(x, y, seed | 0xFF000000u);
        }
    }
    QImage decoded;
    const QByteArray big = desktop_mouse::pointerPng(noisy);
    ASSERT_TRUE(decoded.loadFromData(big, "PNG"));
    EXPECT_EQ(decoded.size(), QSize(16, 16));
    QImage small(8, 8, QImage::Format_ARGB32);
    small.fill(0xFF102030);
    const QByteArray kept = desktop_mouse::pointerPng(small);
    ASSERT_LE(kept.size(), desktop_mouse::kPngLimitBytes);
    ASSERT_TRUE(decoded.loadFromData(kept, "PNG"));
    EXPECT_EQ(decoded.size(), QSize(8, 8));
    EXPECT_TRUE(desktop_mouse::pointerPng(QImage()).isEmpty());
}

TEST(PointerSender, MonochromeInvertingPointerGetsAWhiteOutline)
{
    // 4 x 3, AND everywhere 1; XOR 1 only at (1,1): an inverting pixel on a
    // transparent background.
    CursorImage cursor;
    cursor.showing = true;
    cursor.kind = CursorImage::Kind::Monochrome;
    cursor.width = 4;
    cursor.height = 3;
    cursor.maskStride = 2;
    cursor.masks = {0xF0, 0, 0xF0, 0, 0xF0, 0,  // AND
                    0x00, 0, 0x40, 0, 0x00, 0}; // XOR
    const QImage image = desktop_mouse::pointerImage(cursor);
    ASSERT_EQ(image.size(), QSize(4, 3));
    EXPECT_EQ(image.pixel(1, 1), 0xFF000000u);
    for (QPoint p : {QPoint(0, 1), QPoint(2, 1), QPoint(1, 0), QPoint(1, 2)}) {
        EXPECT_EQ(image.pixel(p), 0xFFFFFFFFu) << p.x() << "," << p.y();
    }
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(3, 2)), 0);

    // Without inverting pixels: AND 0 gives black or white, no outline.
    cursor.masks = {0x90, 0, 0xF0, 0, 0xF0, 0, 0x20, 0, 0x00, 0, 0x00, 0};
    const QImage plain = desktop_mouse::pointerImage(cursor);
    EXPECT_EQ(qAlpha(plain.pixel(0, 0)), 0);
    EXPECT_EQ(plain.pixel(1, 0), 0xFF000000u);
    EXPECT_EQ(plain.pixel(2, 0), 0xFFFFFFFFu);
    EXPECT_EQ(qAlpha(plain.pixel(1, 1)), 0);
}

// The real pointer of an X server: XFixes gives a shape that decodes.
TEST(PointerSenderX11, RealPointerShapeArrives)
{
    XvfbServer server;
    if (!server.start(1920, 1080)) {
        KIVRUN_NO_PRIVATE_X();
    }
    qputenv("DISPLAY", server.display().toLocal8Bit());
    XScene scene(server.display());
    ASSERT_TRUE(scene.isOpen());
    scene.warpPointer(960, 540);
    PointerPort port("127.0.0.43");
    ASSERT_TRUE(port.isBound());
    desktop_mouse sender(QStringLiteral("127.0.0.43"));
    sender.startSendMouse();
    const QByteArray datagram = port.receive(2000);
    // The pointer keeps its shape: later passes send the PNG encoded first.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(port.receive(2000), datagram);
    }
    EXPECT_EQ(sender.pictureEncodings(), 1);
    sender.stopSendMouse();
    ASSERT_GE(datagram.size(), 32);
    EXPECT_EQ(le32(datagram, 4), 1u);
    const int x = static_cast<int32_t>(le32(datagram, 8));
    const int y = static_cast<int32_t>(le32(datagram, 12));
    EXPECT_LE(x, 960);
    EXPECT_GT(x, 960 - 64);
    EXPECT_LE(y, 540);
    EXPECT_GT(y, 540 - 64);
    QImage image;
    ASSERT_TRUE(image.loadFromData(datagram.mid(32), "PNG"));
    EXPECT_GT(image.width(), 0);
}

} // namespace
