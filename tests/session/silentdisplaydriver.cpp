/*
 * Plays the virtual display driver on a Unix socket: it keeps a rectangle and a plugged flag,
 * publishes them in a state file and answers requests from one thread. Requests to wait for a
 * frame are counted and held back without an answer until m_answerWaits is set. start() sets up
 * the socket and the state file before the thread runs, and stop() wakes the thread through a pipe
 * and joins it before closing what it polls.
 */
#include "tests/session/silentdisplaydriver.h"

#include "platform/virtualdisplayprotocol.h"

#include <QFile>
#include <QSaveFile>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <vector>

using namespace VirtualDisplayProtocol;

namespace
{

// A connection with the bytes not yet forming a whole request and the sequence numbers of its
// unanswered waits. An fd of -1 marks it as closed until the end of the pass.
struct Client {
    int fd = -1;
    std::vector<uint8_t> input;
    std::vector<uint32_t> pendingWaits;
};

void reply(int fd, uint32_t sequence, uint32_t status, bool withRecord)
{
    // Zeroed, so a record that is sent along says nothing beyond its presence. The third header
    // field holds the length of what follows, 0 without a record.
    uint8_t message[kReplyHeaderBytes + kWaitRecordBytes] = {};
    putU32(message, sequence);
    putU32(message + 4, status);
    putU32(message + 8, withRecord ? kWaitRecordBytes : 0);
    // MSG_NOSIGNAL turns a client that has gone away into a failed send; SIGPIPE would end the
    // whole test process.
    send(fd, message, kReplyHeaderBytes + (withRecord ? kWaitRecordBytes : 0), MSG_NOSIGNAL);
}

} // namespace

SilentDisplayDriver::~SilentDisplayDriver()
{
    // Destroying a std::thread that is still joinable ends the program, so the join has to happen
    // here at the latest.
    stop();
}

bool SilentDisplayDriver::start(const QRect &rect)
{
    m_rect = rect;
    const QByteArray path = socketPath().toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // With >= one byte stays free for the terminating zero, which the copy below leaves to the
    // zeroed address.
    if (path.size() >= int(sizeof(address.sun_path)) || pipe(m_wake) != 0) {
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ::unlink(path.constData());
    // bind fails if the path exists, which is why a socket file left behind is removed first.
    m_listen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof(address)) ||
        listen(m_listen, 8) != 0) {
        return false;
    }
    // Written once the socket listens, so whoever finds the file can already connect, and before
    // the thread starts, so the two never write it at once.
    writeState();
    m_thread = std::thread([this] { run(); });
    return true;
}

void SilentDisplayDriver::stop()
{
    if (m_thread.joinable()) {
        const char byte = 1;
        (void)!::write(m_wake[1], &byte, 1);
        // The thread still polls the listening socket and the pipe, so they may be closed only
        // after it has ended.
        m_thread.join();
    }
    if (m_listen >= 0) {
        ::close(m_listen);
        ::unlink(socketPath().toLocal8Bit().constData());
        m_listen = -1;
    }
    for (int &fd : m_wake) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
    QFile::remove(statePath());
}

void SilentDisplayDriver::writeState()
{
    // QSaveFile replaces the old file only at commit, so a reader sees the former state or the new
    // one, not half of it.
    QSaveFile file(statePath());
    if (!file.open(QIODevice::WriteOnly)) {
        return;
    }
    file.write(QStringLiteral("pid=%1\ndevice=%2\nmonitor=%3\nx=%4\ny=%5\nwidth=%6\nheight=%7\n"
                              "plugged=%8\n")
                   .arg(getpid())
                   .arg(QLatin1String(kDeviceString), QLatin1String(kMonitorName))
                   .arg(m_rect.x())
                   .arg(m_rect.y())
                   .arg(m_rect.width())
                   .arg(m_rect.height())
                   .arg(m_plugged ? 1 : 0)
                   .toUtf8());
    file.commit();
}

void SilentDisplayDriver::run()
{
    std::vector<Client> clients;
    for (;;) {
        // The wake pipe is entry 0 and the listening socket entry 1, so client i sits at entry i +
        // 2.
        std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
        for (const Client &client : clients) {
            fds.push_back({client.fd, POLLIN, 0});
        }
        // The timeout lets a change of m_answerWaits be noticed within about 20 ms even when no
        // socket has anything to say.
        poll(fds.data(), fds.size(), 20);
        if (fds[0].revents & POLLIN) {
            break;
        }
        if (fds[1].revents & POLLIN) {
            const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                // The new client has no entry in fds yet; the loop below runs to the size of fds
                // and so leaves it for the next pass.
                clients.push_back({fd, {}, {}});
            }
        }
        for (size_t i = 2; i < fds.size(); ++i) {
            Client &client = clients[i - 2];
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                continue;
            }
            uint8_t buffer[256];
            const ssize_t n = recv(client.fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                ::close(client.fd);
                // Only marked, because erasing it now would shift the later clients against their
                // poll entries.
                client.fd = -1;
                continue;
            }
            client.input.insert(client.input.end(), buffer, buffer + n);
            // A stream keeps no message borders: after two and a half requests, two are handled
            // here and the half waits for more bytes.
            while (client.input.size() >= size_t(kRequestBytes)) {
                const uint8_t *r = client.input.data();
                const uint32_t sequence = getU32(r);
                const uint32_t code = getU32(r + 4);
                if (code == kCodeWaitFrame) {
                    ++m_waitsReceived;
                    client.pendingWaits.push_back(sequence);
                } else {
                    if (code == kCodePlugIn || code == kCodePlugOut) {
                        m_plugged = code == kCodePlugIn;
                    } else if (code == kCodeSetMode) {
                        m_rect.setSize(QSize(int(getU32(r + 8)), int(getU32(r + 12))));
                    }
                    // The state is written before the reply, so a client that has its answer finds
                    // the new state in the file.
                    writeState();
                    reply(client.fd, sequence, kStatusOk, false);
                }
                client.input.erase(client.input.begin(), client.input.begin() + kRequestBytes);
            }
        }
        // Comes after the reading, so a wait received in this pass can be answered in it. Clients
        // closed meanwhile are still in the list, hence the check of fd.
        if (m_answerWaits.load()) {
            for (Client &client : clients) {
                for (uint32_t sequence : client.pendingWaits) {
                    if (client.fd >= 0) {
                        reply(client.fd, sequence, kStatusOk, true); // flags 0: no frame
                    }
                }
                client.pendingWaits.clear();
            }
        }
        std::vector<Client> open;
        for (const Client &client : clients) {
            if (client.fd >= 0) {
                open.push_back(client);
            }
        }
        clients.swap(open);
    }
    for (const Client &client : clients) {
        ::close(client.fd);
    }
}
