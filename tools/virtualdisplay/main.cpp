// kivrun-vdisplay: a stand-in for the virtual-monitor display driver. It
// plays the driver's monitor on a rectangle of the X screen: plug in makes
// the monitor present in the client's display topology, each frame wait is
// answered at the frame rate, and the copy code reads the rectangle into the
// shared frames.
//
//   kivrun-vdisplay [--rect X,Y,WxH] [--fps N]
//
// Without --rect it plays the right half of the screen.

#include "platform/screencapture.h"
#include "platform/virtualdisplayprotocol.h"

#include <QByteArray>
#include <QFile>
#include <QRect>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace VirtualDisplayProtocol;

namespace
{

// The type the language lets a signal handler write. The handler only raises the flag, and run()
// leaves its loop in the normal way so that clean-up happens.
volatile sig_atomic_t s_stop = 0;

void onSignal(int)
{
    s_stop = 1;
}

// The monotonic clock does not jump when the system time is set, so frame ticks keep their
// spacing.
uint64_t nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

// A plain record that does not close its descriptor when copied or erased; Driver closes it and
// sets fd to -1 to mark the entry for removal.
struct Client {
    int fd = -1;
    std::vector<uint8_t> input;
    std::vector<uint32_t> pendingWaits; // sequence numbers
    // Starts at 0 while the first frames have generation 1, so the first answered wait on a
    // plugged monitor reports a new surface.
    uint64_t mappedGeneration = 0;      // the frames' generation it last heard of
};

// Owns the listening socket, its clients, the shared frames and the state file. It runs on one
// thread: start() sets everything up, then run() serves until a signal, so its methods need no
// locks.
class Driver
{
public:
    // Whole milliseconds, rounded down: 30 fps gives 1000 / 30 = 33 and 240 fps gives 4. A rate
    // below 1 falls back to 33 and avoids a division by zero.
    Driver(const QRect &rect, int fps) : m_rect(rect), m_intervalMs(fps > 0 ? 1000 / fps : 33) {}

    // Also cleans up after a start() that failed half way, hence the check of m_listen and the
    // null check inside releaseFrames().
    ~Driver()
    {
        for (Client &client : m_clients) {
            ::close(client.fd);
        }
        if (m_listen >= 0) {
            ::close(m_listen);
            ::unlink(socketPath().toLocal8Bit().constData());
        }
        QFile::remove(statePath());
        releaseFrames();
    }

    bool start()
    {
        const QByteArray path = socketPath().toLocal8Bit();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The comparison keeps one byte for the closing zero, which the zeroed structure supplies:
        // with the 108 bytes of Linux, 107 are usable.
        if (path.size() >= static_cast<int>(sizeof(address.sun_path))) {
            std::fprintf(stderr, "kivrun-vdisplay: socket path too long\n");
            return false;
        }
        // A socket file left by an earlier run would make bind() fail with "address in use", so
        // the path is removed first.
        std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
        ::unlink(path.constData());
        m_listen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const mode_t old = umask(0077); // the socket is for this user only
        const bool bound =
            m_listen >= 0 &&
            bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0 &&
            listen(m_listen, 8) == 0;
        umask(old);
        if (!bound) {
            std::fprintf(stderr, "kivrun-vdisplay: cannot listen on %s: %s\n", path.constData(),
                         std::strerror(errno));
            return false;
        }
        m_capture = ScreenCapture::create();
        if (!makeFrames()) {
            return false;
        }
        // Written after the socket listens and the frames exist, so that whoever reads the state
        // file can use both at once.
        writeState();
        std::printf("kivrun-vdisplay: %s, monitor %dx%d at %d,%d\n", path.constData(),
                    m_rect.width(), m_rect.height(), m_rect.x(), m_rect.y());
        std::fflush(stdout);
        return true;
    }

    // One poll() waits for new clients, requests and the next frame tick together. Requests are
    // handled as they come; frame waits are held until the tick.
    void run()
    {
        uint64_t nextTick = nowMs() + m_intervalMs;
        while (!s_stop) {
            std::vector<pollfd> fds;
            fds.push_back({m_listen, POLLIN, 0});
            for (const Client &client : m_clients) {
                // Entry i in fds belongs to m_clients[i - 1], since the listening socket takes
                // place 0. The loop below relies on this.
                fds.push_back({client.fd, POLLIN, 0});
            }
            const uint64_t now = nowMs();
            // The time left until the tick: due at 1033 and now 1020 gives 13 ms. A tick already
            // due gives 0, as the unsigned subtraction would wrap.
            const int wait = now >= nextTick ? 0 : static_cast<int>(nextTick - now);
            const int ready = poll(fds.data(), fds.size(), wait);
            // A signal ends poll() with EINTR and leaves the entries without events, so the round
            // passes idly and the loop condition then sees s_stop.
            if (ready < 0 && errno != EINTR) {
                break;
            }
            if (fds[0].revents & POLLIN) {
                const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    Client client;
                    client.fd = fd;
                    // Appended behind the entries polled in this round, so the pairing of fds and
                    // clients still holds; the new client is first polled in the next round.
                    m_clients.push_back(client);
                }
            }
            for (size_t i = 1; i < fds.size(); ++i) {
                if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                    if (!readClient(m_clients[i - 1])) {
                        ::close(m_clients[i - 1].fd);
                        // Only marked here and erased after the loop, because erasing at once
                        // would shift the clients that follow away from their poll entries.
                        m_clients[i - 1].fd = -1;
                    }
                }
            }
            m_clients.erase(std::remove_if(m_clients.begin(), m_clients.end(),
                                           [](const Client &c) { return c.fd < 0; }),
                            m_clients.end());
            if (nowMs() >= nextTick) {
                // Counted from now, not from the missed time: a tick due at 1033 but reached at
                // 1050 is followed by one at 1083, not by a burst to catch up.
                nextTick = nowMs() + m_intervalMs;
                answerWaits();
            }
        }
    }

private:
    // Makes a single recv() per call, since another could block. What does not fit in the buffer
    // makes poll() report the client again. Returns false when the client is to be closed.
    bool readClient(Client &client)
    {
        uint8_t buffer[256];
        const ssize_t n = recv(client.fd, buffer, sizeof(buffer), 0);
        if (n <= 0) {
            return false;
        }
        client.input.insert(client.input.end(), buffer, buffer + n);
        // A stream has no message borders, so one read may hold several requests or part of one.
        // An incomplete tail stays in input until the rest arrives.
        while (client.input.size() >= static_cast<size_t>(kRequestBytes)) {
            const uint8_t *r = client.input.data();
            handle(client, getU32(r), getU32(r + 4), getU32(r + 8), getU32(r + 12));
            // Erased only after handle(), because r points into this buffer.
            client.input.erase(client.input.begin(), client.input.begin() + kRequestBytes);
        }
        return true;
    }

    // The payload may be at most kWaitRecordBytes long, which is what the buffer has room for
    // behind the header.
    void reply(Client &client, uint32_t sequence, uint32_t status, const uint8_t *payload,
               uint32_t length)
    {
        uint8_t message[kReplyHeaderBytes + kWaitRecordBytes] = {};
        putU32(message, sequence);
        putU32(message + 4, status);
        putU32(message + 8, length);
        if (length) {
            std::memcpy(message + kReplyHeaderBytes, payload, length);
        }
        // MSG_NOSIGNAL makes a closed peer an error instead of a SIGPIPE. The result is not used;
        // readClient() notices a client that has gone.
        send(client.fd, message, kReplyHeaderBytes + length, MSG_NOSIGNAL);
    }

    void handle(Client &client, uint32_t sequence, uint32_t code, uint32_t a1, uint32_t a2)
    {
        switch (code) {
        case kCodePlugIn:
            // The plug state belongs to the driver, not to the client that asked, so waits of
            // other clients see it at the next tick too.
            m_plugged = true;
            writeState();
            std::printf("kivrun-vdisplay: monitor plugged in\n");
            reply(client, sequence, kStatusOk, nullptr, 0);
            break;
        case kCodePlugOut:
            m_plugged = false;
            writeState();
            std::printf("kivrun-vdisplay: monitor plugged out\n");
            reply(client, sequence, kStatusOk, nullptr, 0);
            break;
        case kCodeWaitFrame:
            // No reply yet: answerWaits() sends it at the next tick, and this delay is what paces
            // the client to the frame rate.
            client.pendingWaits.push_back(sequence);
            break;
        case kCodeBltToBuffer:
            // Copied before the reply, so that the client reads the shared frames only after the
            // picture has been written.
            copyFrame();
            reply(client, sequence, kStatusOk, nullptr, 0);
            break;
        case kCodeSetMode:
            // Checked before anything changes, so a refused mode leaves the old one in place. The
            // limits are inclusive: 320x200 and 7680x4320 pass, 319x200 does not.
            if (a1 < 320 || a2 < 200 || a1 > 7680 || a2 > 4320) {
                reply(client, sequence, kStatusInvalidParameter, nullptr, 0);
                break;
            }
            // setSize() keeps the top-left corner, so the monitor grows or shrinks to the right
            // and downwards. New frames follow because pitch and size depend on it.
            m_rect.setSize(QSize(static_cast<int>(a1), static_cast<int>(a2)));
            if (!makeFrames()) {
                reply(client, sequence, kStatusInvalidFunction, nullptr, 0);
                break;
            }
            writeState();
            std::printf("kivrun-vdisplay: mode %ux%u\n", a1, a2);
            reply(client, sequence, kStatusOk, nullptr, 0);
            break;
        default:
            reply(client, sequence, kStatusInvalidFunction, nullptr, 0);
            break;
        }
        std::fflush(stdout);
    }

    void answerWaits()
    {
        for (Client &client : m_clients) {
            for (uint32_t sequence : client.pendingWaits) {
                uint8_t record[kWaitRecordBytes] = {};
                // Without a monitor the wait is still answered with success, but the record stays
                // all zero. The generation is not marked as heard, so the flag comes after plug
                // in.
                if (m_plugged) {
                    uint32_t flags = kFlagFrameReady | kFlagCopyNeeded;
                    // After a mode change from generation 1 to 2, each client gets the flag once,
                    // in its first answered wait, and then has the new number on record.
                    if (client.mappedGeneration != m_generation) {
                        flags |= kFlagSurfaceRemade;
                        client.mappedGeneration = m_generation;
                    }
                    putU32(record, flags);
                    putU32(record + 8, static_cast<uint32_t>(m_rect.width()));
                    putU32(record + 12, static_cast<uint32_t>(m_rect.height()));
                    putU32(record + 16, 0); // the default pitch rule
                }
                reply(client, sequence, kStatusOk, record, kWaitRecordBytes);
            }
            client.pendingWaits.clear();
        }
    }

    // Replaces the shared frames with new ones for the current m_rect. On failure m_frames stays
    // null, and copyFrame() checks for that.
    bool makeFrames()
    {
        // Must run before m_bytes changes, because munmap() needs the old length.
        releaseFrames();
        m_pitch = defaultPitch(static_cast<uint32_t>(m_rect.width()));
        m_bytes = static_cast<size_t>(m_pitch) * m_rect.height();
        const QByteArray name = mappingName().toLocal8Bit();
        // Removes a name left by an earlier run, which O_EXCL would otherwise refuse. Clients that
        // mapped the old object keep their view of it until they unmap it.
        shm_unlink(name.constData());
        const int fd = shm_open(name.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0 || ftruncate(fd, static_cast<off_t>(m_bytes)) != 0) {
            std::fprintf(stderr, "kivrun-vdisplay: shared frames: %s\n", std::strerror(errno));
            if (fd >= 0) {
                ::close(fd);
            }
            return false;
        }
        // The mapping holds the shared object by itself, so the descriptor can be closed right
        // after, whether mmap() worked or not.
        void *view = mmap(nullptr, m_bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        if (view == MAP_FAILED) {
            std::fprintf(stderr, "kivrun-vdisplay: mmap: %s\n", std::strerror(errno));
            return false;
        }
        m_frames = static_cast<uint8_t *>(view);
        // Four bytes per pixel and no padding between rows: 1920x1080 needs 1920 * 1080 * 4 =
        // 8294400 bytes.
        m_packed.resize(static_cast<size_t>(m_rect.width()) * m_rect.height() * 4);
        ++m_generation;
        return true;
    }

    void releaseFrames()
    {
        // The null check makes a call before the first frames, or a repeated one, harmless.
        if (m_frames) {
            munmap(m_frames, m_bytes);
            m_frames = nullptr;
            shm_unlink(mappingName().toLocal8Bit().constData());
        }
    }

    void copyFrame()
    {
        // When the grab fails the function returns before writing, so the shared frames keep the
        // previous picture.
        if (!m_frames || !m_capture->grabRect(m_rect, m_packed.data())) {
            return;
        }
        const size_t row = static_cast<size_t>(m_rect.width()) * 4;
        for (int y = 0; y < m_rect.height(); ++y) {
            // Copied row by row, because a shared row is m_pitch bytes long while a packed one is
            // width * 4; for a width of 1366 that is 5464.
            std::memcpy(m_frames + static_cast<size_t>(y) * m_pitch, m_packed.data() + y * row,
                        row);
        }
    }

    void writeState()
    {
        // QSaveFile writes to a temporary file and commit() renames it into place, so a reader
        // sees the old state or the new one, not half of it.
        QSaveFile file(statePath());
        if (!file.open(QIODevice::WriteOnly)) {
            return;
        }
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QString text = QStringLiteral("pid=%1\ndevice=%2\nmonitor=%3\nx=%4\ny=%5\nwidth=%6\n"
                                            "height=%7\nplugged=%8\n")
                                 .arg(getpid())
                                 .arg(QLatin1String(kDeviceString), QLatin1String(kMonitorName))
                                 .arg(m_rect.x())
                                 .arg(m_rect.y())
                                 .arg(m_rect.width())
                                 .arg(m_rect.height())
                                 .arg(m_plugged ? 1 : 0);
        file.write(text.toUtf8());
        file.commit();
    }

    QRect m_rect;
    int m_intervalMs;
    int m_listen = -1;
    std::vector<Client> m_clients;
    std::unique_ptr<ScreenCapture> m_capture;
    bool m_plugged = false;
    uint8_t *m_frames = nullptr;
    size_t m_bytes = 0;
    uint32_t m_pitch = 0;
    // Raised for each new set of frames. Comparing it with a client's mappedGeneration tells
    // whether that client must map again.
    uint64_t m_generation = 0;
    std::vector<uint8_t> m_packed;
};

// "1920,0,1920x1080" gives a 1920 by 1080 rectangle at 1920,0. The x must be lower case, and a
// zero or negative size is refused. *rect may be overwritten even when the result is false.
bool parseRect(const QString &text, QRect *rect)
{
    // X,Y,WxH
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 3) {
        return false;
    }
    const QStringList size = parts[2].split(QLatin1Char('x'));
    if (size.size() != 2) {
        return false;
    }
    bool ok[4] = {};
    *rect = QRect(parts[0].toInt(&ok[0]), parts[1].toInt(&ok[1]), size[0].toInt(&ok[2]),
                  size[1].toInt(&ok[3]));
    return ok[0] && ok[1] && ok[2] && ok[3] && rect->width() > 0 && rect->height() > 0;
}

} // namespace

int main(int argc, char **argv)
{
    QRect rect;
    int fps = 30;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        // An option given last, without its value, does not match here and ends in the usage
        // message.
        if (arg == QLatin1String("--rect") && i + 1 < argc) {
            if (!parseRect(QString::fromLocal8Bit(argv[++i]), &rect)) {
                std::fprintf(stderr, "kivrun-vdisplay: --rect wants X,Y,WxH\n");
                return 2;
            }
        } else if (arg == QLatin1String("--fps") && i + 1 < argc) {
            // toInt() gives 0 for text that is no number, so the range check also catches that.
            fps = QString::fromLocal8Bit(argv[++i]).toInt();
            if (fps < 1 || fps > 240) {
                std::fprintf(stderr, "kivrun-vdisplay: --fps wants 1..240\n");
                return 2;
            }
        } else {
            std::fprintf(stderr, "usage: kivrun-vdisplay [--rect X,Y,WxH] [--fps N]\n");
            return 2;
        }
    }
    // Empty means that --rect was not given, since parseRect() accepts only positive sizes.
    if (rect.isEmpty()) {
        Display *display = XOpenDisplay(nullptr);
        if (!display) {
            std::fprintf(stderr, "kivrun-vdisplay: no X display\n");
            return 1;
        }
        const int width = DisplayWidth(display, DefaultScreen(display));
        const int height = DisplayHeight(display, DefaultScreen(display));
        XCloseDisplay(display);
        // Subtracting instead of halving twice keeps an odd column: a width of 1921 starts at 960
        // and is 961 wide, reaching the screen's edge.
        rect = QRect(width / 2, 0, width - width / 2, height);
    }
    struct sigaction action {
    };
    action.sa_handler = onSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Output to a closed pipe then fails with an error instead of ending the process before its
    // clean-up.
    signal(SIGPIPE, SIG_IGN);
    Driver driver(rect, fps);
    if (!driver.start()) {
        return 1;
    }
    driver.run();
    // Returning destroys the driver, which removes the socket, the state file and the shared
    // frames.
    return 0;
}
