/*
 * Turns the mouse pointer into a stream of UDP datagrams from one loop on a worker thread.
 * doWork() reads the pointer, maps its image corner to the receiver's coordinates, encodes the
 * picture when it has changed and sends the result of buildDatagram(). Two flags tie the worker to
 * its owner: doWork() sets m_running, which ends the wait in startSendMouse(), while
 * stopSendMouse() sets m_stop and waits until doWork() clears it. Only stopSendMouse() puts
 * m_running back to 0, so a second start is ignored until then.
 */
#include "capture/desktop_mouse.h"

#include "core/castsettings.h"
#include "core/ipv4text.h"
#include "core/loghub.h"
#include "core/tickclock.h"
#include "platform/cursorsource.h"
#include "platform/displaytopology.h"

#include <QBuffer>
#include <QThread>
#include <QUdpSocket>

#include <cstring>
#include <vector>

namespace
{

void putLe32(char *p, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// Monochrome pointers: AND/XOR masks become opaque black, opaque white or
// transparent; an inverting pixel (AND 1, XOR 1) becomes black, and the
// image then gets a white outline around its black pixels so that it stays
// visible on dark backgrounds.
QImage monochromeImage(const CursorImage &cursor)
{
    // The masks lie one below the other, AND rows first, then as many XOR rows, hence the factor 2
    // here and the row y + height for the XOR bit.
    if (cursor.width <= 0 || cursor.height <= 0 || cursor.maskStride <= 0 ||
        cursor.masks.size() < static_cast<size_t>(cursor.maskStride) * cursor.height * 2) {
        return QImage();
    }
    QImage image(cursor.width, cursor.height, QImage::Format_ARGB32);
    bool inverting = false;
    for (int y = 0; y < cursor.height; ++y) {
        auto *row = reinterpret_cast<uint32_t *>(image.scanLine(y));
        for (int x = 0; x < cursor.width; ++x) {
            // The leftmost pixel is the highest bit of its byte: x = 10 is bit 5 of byte 1.
            const int bit = 7 - x % 8;
            const bool andBit =
                (cursor.masks[static_cast<size_t>(y) * cursor.maskStride + x / 8] >> bit) & 1;
            const bool xorBit =
                (cursor.masks[static_cast<size_t>(y + cursor.height) * cursor.maskStride + x / 8] >>
                 bit) &
                1;
            if (!andBit) {
                row[x] = xorBit ? 0xFFFFFFFFu : 0xFF000000u;
            } else if (!xorBit) {
                row[x] = 0;
            } else {
                row[x] = 0xFF000000u;
                inverting = true;
            }
        }
    }
    if (inverting) {
        const int w = cursor.width;
        const int h = cursor.height;
        auto at = [&](int x, int y) -> uint32_t & {
            return reinterpret_cast<uint32_t *>(image.scanLine(y))[x];
        };
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (at(x, y) != 0) {
                    continue;
                }
                // Only the four direct neighbours count. White written earlier in this pass is not
                // black, so the outline stays one pixel wide: transparent, transparent, black,
                // transparent becomes transparent, white, black, white.
                const bool nextToBlack = (x > 0 && at(x - 1, y) == 0xFF000000u) ||
                                         (x + 1 < w && at(x + 1, y) == 0xFF000000u) ||
                                         (y > 0 && at(x, y - 1) == 0xFF000000u) ||
                                         (y + 1 < h && at(x, y + 1) == 0xFF000000u);
                if (nextToBlack) {
                    at(x, y) = 0xFFFFFFFFu;
                }
            }
        }
    }
    return image;
}

QByteArray savePng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The pointer's picture as last encoded: a pass whose pointer shows the same
// picture sends the same PNG again without encoding it.
class EncodedPicture
{
public:
    // True when the cursor shows another picture than the one encoded last.
    bool differs(const CursorImage &cursor) const
    {
        if (!m_valid) {
            return true;
        }
        // The server gives every new shape a new serial: the same one is
        // the same picture, and its pixels need no comparing.
        if (cursor.serial != 0 && cursor.serial == m_cursor.serial) {
            return false;
        }
        // Serial 0 or a new serial proves nothing, so the contents decide. Position and hot spot
        // are left out: a moved pointer keeps its PNG.
        return cursor.kind != m_cursor.kind || cursor.width != m_cursor.width ||
               cursor.height != m_cursor.height || cursor.maskStride != m_cursor.maskStride ||
               cursor.argb != m_cursor.argb || cursor.masks != m_cursor.masks;
    }
    void keep(const CursorImage &cursor, const QByteArray &png)
    {
        m_valid = true;
        m_cursor = cursor;
        m_png = png;
    }
    // The same picture under a new serial.
    void renumber(unsigned long serial) { m_cursor.serial = serial; }
    const QByteArray &png() const { return m_png; }

private:
    bool m_valid = false;
    CursorImage m_cursor;
    QByteArray m_png;
};

constexpr uint32_t kLayoutReadMs = 500;

} // namespace

desktop_mouse::desktop_mouse(const QString &host) : m_host(host) {}

desktop_mouse::~desktop_mouse()
{
    // The body must end first, because it holds up the thread's event loop; then quit() ends that
    // loop and wait() joins. A QThread must not be destroyed while it runs.
    stopSendMouse();
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
    }
}

void desktop_mouse::startSendMouse()
{
    QMutexLocker locker(&m_lock);
    if (m_running.load()) {
        return;
    }
    // After a stop the old thread still sits in its event loop, so it is ended and joined before
    // its object is replaced.
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
    }
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("kv-pointer"));
    // Direct: the body runs on the new thread as soon as it starts.
    connect(
        m_thread.get(), &QThread::started, m_thread.get(), [this] { doWork(); },
        Qt::DirectConnection);
    // Cleared before the start: a leftover 1 would end the loop in doWork() before its first pass.
    m_stop = 0;
    m_thread->start(QThread::InheritPriority);
    while (!m_running.load()) {
        QThread::msleep(20);
    }
}

void desktop_mouse::stopSendMouse()
{
    QMutexLocker locker(&m_lock);
    if (!m_running.load()) {
        return;
    }
    m_stop = 1;
    while (m_stop.load()) {
        QThread::msleep(20);
    }
    m_running = 0;
}

void desktop_mouse::pauseSendMouse(bool paused)
{
    m_paused = paused;
}

QByteArray desktop_mouse::buildDatagram(bool visible, int x, int y, const QByteArray &png)
{
    QByteArray datagram(kHeaderBytes + png.size(), '\0');
    char *p = datagram.data();
    putLe32(p, 0x2929);
    putLe32(p + 4, visible ? 1 : 0);
    // The cast keeps the two's complement bits, so x = -1 travels as FF FF FF FF and can be read
    // back as signed.
    putLe32(p + 8, static_cast<uint32_t>(x));
    putLe32(p + 12, static_cast<uint32_t>(y));
    putLe32(p + 16, static_cast<uint32_t>(png.size()));
    if (!png.isEmpty()) {
        std::memcpy(p + kHeaderBytes, png.constData(), static_cast<size_t>(png.size()));
    }
    return datagram;
}

int desktop_mouse::scaleToReceiver(int value, int receiverSide, int screenSide)
{
    if (screenSide <= 0) {
        return 0;
    }
    // For a 2560 wide screen, 101 becomes 101 * 1920 / 2560 = 75.75, and adding 0.5 before the cut
    // gives 76.
    const float scaled = static_cast<float>(value * receiverSide) / static_cast<float>(screenSide);
    return static_cast<int>(scaled + 0.5f);
}

QImage desktop_mouse::pointerImage(const CursorImage &cursor)
{
    if (!cursor.showing || cursor.width <= 0 || cursor.height <= 0) {
        return QImage();
    }
    if (cursor.kind == CursorImage::Kind::Monochrome) {
        return monochromeImage(cursor);
    }
    if (cursor.kind != CursorImage::Kind::Colour ||
        cursor.argb.size() < static_cast<size_t>(cursor.width) * cursor.height) {
        return QImage();
    }
    QImage image(cursor.width, cursor.height, QImage::Format_ARGB32);
    for (int y = 0; y < cursor.height; ++y) {
        std::memcpy(image.scanLine(y), cursor.argb.data() + static_cast<size_t>(y) * cursor.width,
                    static_cast<size_t>(cursor.width) * 4);
    }
    return image;
}

QByteArray desktop_mouse::pointerPng(const QImage &image)
{
    if (image.isNull()) {
        return QByteArray();
    }
    QByteArray png = savePng(image);
    // A PNG at the limit makes a datagram of 1382 bytes with its header. The smaller picture is
    // not measured again; 16 x 16 pixels hold at most 1024 bytes of raw colour.
    if (png.size() > kPngLimitBytes) {
        png = savePng(image.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    return png;
}

void desktop_mouse::doWork()
{
    m_running = 1;
    QUdpSocket socket;
    // Without an address the loop still runs, so the start and stop handshake works as usual; only
    // the sending is left out.
    const std::optional<QHostAddress> address = parseIpv4(m_host);
    if (!address) {
        LOG_WARN() << "desktop_mouse: not an IPv4 address, nothing is sent:" << m_host;
    }
    std::unique_ptr<CursorSource> cursorSource = CursorSource::create();
    const uint32_t started = TickClock::now();
    uint32_t mark = 0;
    EncodedPicture picture;
    bool layoutRead = false;
    uint32_t layoutReadAt = 0;
    bool extended = false;
    QRect screen;
    while (m_running.load() && !m_stop.load()) {
        // Unsigned subtraction stays right when the tick counter wraps. With 5 ms gone since the
        // last pass, the wait asked for is 11 ms.
        const uint32_t elapsed = TickClock::now() - mark;
        if (elapsed < 16) {
            cursorSource->sleepAndWatch(int(16 - elapsed));
        }
        // The settings file and the screen layout (a round trip or two to
        // the X server) cost more than the rest of a pass: read twice a
        // second, not at every pass.
        if (!layoutRead || TickClock::now() - layoutReadAt >= kLayoutReadMs) {
            extended = CastSettings::isExtendScreenEnabled() != 0;
            screen = DisplayTopology::instance()->primaryRect();
            layoutReadAt = TickClock::now();
            layoutRead = true;
        }
        if (extended) {
            // Without a new mark, elapsed would stay at 16 or more and the loop would spin without
            // waiting.
            mark = TickClock::now();
            continue;
        }
        CursorImage cursor;
        const bool readable = cursorSource->read(&cursor);
        bool visible = false;
        int x = 0;
        int y = 0;
        if (readable && cursor.showing) {
            // The image's corner, not the hot spot, is sent. A pointer at (1300, 500) with hot
            // spot (4, 4) on a 1280 x 720 primary screen at (1280, 0) gives (16, 496), sent as x
            // 24 and y 744.
            const QPoint topLeft = cursor.position - cursor.hotSpot - screen.topLeft();
            x = scaleToReceiver(topLeft.x(), 1920, screen.width());
            y = scaleToReceiver(topLeft.y(), 1080, screen.height());
            visible = true;
        }
        QByteArray png;
        if (cursor.showing) {
            if (picture.differs(cursor)) {
                png = pointerPng(pointerImage(cursor));
                m_encodings.fetch_add(1);
                picture.keep(cursor, png);
            } else {
                // Equal contents under a new serial: storing it lets the next pass stop at the
                // serial check instead of comparing pixels.
                picture.renumber(cursor.serial);
                png = picture.png();
            }
        }
        const QByteArray datagram = buildDatagram(visible, x, y, png);
        // A pause skips only the sending. The steps above keep the encoded picture current, so the
        // first datagram after the pause is complete.
        if (!m_paused.load() && address) {
            socket.writeDatagram(datagram, *address, m_port);
            socket.flush();
        }
        mark = TickClock::now();
    }
    if (TickClock::now() - started < 100) {
        QThread::msleep(50);
    }
    // This is the answer stopSendMouse() waits for. Given any earlier, it would let the owner go
    // on while the loop still sends.
    m_stop = 0;
}
