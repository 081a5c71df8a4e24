/*
 * Measures how fast a program's window answers a window manager's ping, once or continuously.
 * WindowPinger owns an X connection, finds the window and sends it stamped messages, reading the
 * answers back from the root window. PingWatch repeats that on its own thread and stores each
 * result under a mutex, so another thread can copy them while it runs. findWindow() has to succeed
 * before the first ping, since it sets the target.
 */
#include "tests/support/windowpinger.h"

#include "tests/support/waituntil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>

#include <chrono>

#include <sys/select.h>

#include "tests/support/programwindow.h"

namespace
{
constexpr int kAnswerWaitMs = 1000;
}

std::unique_ptr<PrivateWindowManager> startPingingManager(const QString &display, QString *error)
{
    // Changes the whole process's environment, so programs started later inherit this display too.
    qputenv("DISPLAY", display.toLocal8Bit());
    auto manager = std::make_unique<PrivateWindowManager>();
    if (!manager->start(PrivateWindowManager::Kind::Metacity, error)) {
        manager.reset();
    }
    return manager;
}

WindowPinger::WindowPinger(const QString &display)
    : m_display(XOpenDisplay(display.toLocal8Bit().constData()))
{
    if (m_display) {
        m_root = DefaultRootWindow(m_display);
        // Qt answers to the root for the manager: to those that select its
        // structure there.
        XSelectInput(m_display, m_root, StructureNotifyMask | SubstructureNotifyMask);
        m_protocols = XInternAtom(m_display, "WM_PROTOCOLS", False);
        m_ping = XInternAtom(m_display, "_NET_WM_PING", False);
    }
}

WindowPinger::~WindowPinger()
{
    if (m_display) {
        XCloseDisplay(m_display);
    }
}

bool WindowPinger::findWindow(int waitMs, bool shownOnly)
{
    return isOpen() && waitUntil(
                           [this, shownOnly] {
                               // Assigned at each try, so a search that times out leaves 0 here,
                               // not the window of an earlier search.
                               m_window = findWindowNamed(m_display, m_root, "Kivrun", shownOnly);
                               return m_window != 0;
                           },
                           waitMs);
}

long long WindowPinger::ping(int waitMs)
{
    // A fresh stamp for each ping tells its answer from a late one: if ping 7 timed out and its
    // answer comes during ping 8, the stamps differ and it is dropped.
    const long stamp = ++m_stamp;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = m_window;
    event.xclient.message_type = m_protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(m_ping);
    event.xclient.data.l[1] = stamp;
    event.xclient.data.l[2] = long(m_window);
    // With an empty event mask the server delivers the message to the client that created the
    // window.
    XSendEvent(m_display, m_window, False, NoEventMask, &event);
    XFlush(m_display);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < waitMs) {
        // Xlib may already hold events it has read from the socket, which select() would not
        // report, so its queue is emptied before each wait.
        while (XPending(m_display)) {
            XEvent answer;
            XNextEvent(m_display, &answer);
            if (answer.type == ClientMessage && answer.xclient.message_type == m_protocols &&
                answer.xclient.data.l[0] == long(m_ping) && answer.xclient.data.l[1] == stamp) {
                return waited.elapsed();
            }
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(ConnectionNumber(m_display), &readable);
        // Waits at most 5 ms at a time, so that the time limit is checked again even when nothing
        // arrives.
        timeval step{0, 5000};
        ::select(ConnectionNumber(m_display) + 1, &readable, nullptr, nullptr, &step);
    }
    return -1;
}

void WindowPinger::keepScreen(const QString &dir, const QString &name)
{
    XWindowAttributes root{};
    XGetWindowAttributes(m_display, m_root, &root);
    XImage *image = XGetImage(m_display, m_root, 0, 0, unsigned(root.width), unsigned(root.height),
                              AllPlanes, ZPixmap);
    if (!image) {
        return;
    }
    // The QImage only borrows the pixels, so the XImage has to live until the save is done.
    const QImage screen(reinterpret_cast<const uchar *>(image->data), image->width, image->height,
                        image->bytes_per_line, QImage::Format_RGB32);
    QDir().mkpath(dir);
    screen.save(QStringLiteral("%1/%2.png").arg(dir, name));
    // XDestroyImage, without Xutil.h (its macros clash with Qt's names).
    image->f.destroy_image(image);
}

PingWatch::PingWatch(WindowPinger &pinger, int everyMs) : m_pinger(pinger), m_everyMs(everyMs) {}

PingWatch::~PingWatch()
{
    // Destroying a std::thread that is still joinable would terminate the process.
    stop();
}

void PingWatch::start()
{
    if (m_thread.joinable()) {
        return;
    }
    m_running = true;
    m_thread = std::thread([this] {
        QElapsedTimer clock;
        while (m_running) {
            clock.start();
            const long long sent = clock.msecsSinceReference();
            // Pinged outside the lock, so answers() need not wait up to a second for a slow
            // window.
            const long long answer = m_pinger.ping(kAnswerWaitMs);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_answers.push_back({sent, answer});
            }
            // The pause follows the answer: with everyMs 50 and an answer after 3 ms, pings start
            // about 53 ms apart.
            std::this_thread::sleep_for(std::chrono::milliseconds(m_everyMs));
        }
    });
}

void PingWatch::stop()
{
    // The thread sees the flag only between rounds, so the join can last one ping's wait plus one
    // pause.
    m_running = false;
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

std::vector<PingWatch::Answer> PingWatch::answers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_answers;
}

long long PingWatch::slowest(const std::vector<Answer> &answers)
{
    long long slowest = 0;
    for (const Answer &answer : answers) {
        // Answers of 4, -1 and 12 ms give 1000, as a missing answer counts as the full wait; an
        // empty list gives 0.
        slowest = std::max(slowest, answer.ms < 0 ? kAnswerWaitMs : answer.ms);
    }
    return slowest;
}

std::vector<PingWatch::Answer> PingWatch::laterThan(const std::vector<Answer> &answers,
                                                    long long boundMs)
{
    std::vector<Answer> late;
    for (const Answer &answer : answers) {
        // The bound itself is still in time: with 100, an answer of 100 ms is left out, while 101
        // and -1 are kept.
        if (answer.ms < 0 || answer.ms > boundMs) {
            late.push_back(answer);
        }
    }
    return late;
}
