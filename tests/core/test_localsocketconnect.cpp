// Connecting to a local socket as the single-instance guard does: a path
// where nobody listens (nothing there, or a socket file left by a copy that
// died) is told from a listener whose queue of waiting connections is full,
// which Qt's own connect reports as a failure; such a listener is waited for
// until it takes the connection. Listeners here are raw sockets, so that
// the test sets their queue's length.

#include "core/localsocketconnect.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

using LocalSocketConnect::Reach;

sockaddr_un addressOf(const QString &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    return address;
}

// A socket bound at path; listening with the given queue length unless
// `backlog` is negative (bound and never listened on, as a dead copy's file).
int bound(const QString &path, int backlog)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(path);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0 ||
        (backlog >= 0 && ::listen(fd, backlog) != 0)) {
        ADD_FAILURE() << "cannot make the listener: " << std::strerror(errno);
    }
    return fd;
}

// Connections queued on the listener until its queue is full (kept open).
std::vector<int> fillQueue(const QString &path)
{
    std::vector<int> queued;
    for (int i = 0; i < 64; ++i) {
        const LocalSocketConnect::Attempt attempt = LocalSocketConnect::connectTo(path, 0);
        if (attempt.reach != Reach::Connected) {
            EXPECT_EQ(attempt.reach, Reach::QueueFull);
            return queued;
        }
        queued.push_back(attempt.fd);
    }
    ADD_FAILURE() << "the queue never filled";
    return queued;
}

void closeAll(const std::vector<int> &fds)
{
    for (const int fd : fds) {
        ::close(fd);
    }
}

class LocalSocketConnectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        path = m_temp.filePath(QStringLiteral("guard"));
    }
    QTemporaryDir m_temp;
    QString path;
};

} // namespace

TEST_F(LocalSocketConnectTest, WhereNobodyListensIsToldFromAListener)
{
    const struct {
        const char *name;
        int backlog; // -2: no socket at all; -1: a socket file nobody listens on
        Reach reach;
    } cases[] = {
        {"nothing at the path", -2, Reach::NobodyListens},
        {"a socket file left behind", -1, Reach::NobodyListens},
        {"a listener", 5, Reach::Connected},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        const int listener = c.backlog >= -1 ? bound(path, c.backlog) : -1;
        const LocalSocketConnect::Attempt attempt = LocalSocketConnect::connectTo(path, 0);
        EXPECT_EQ(attempt.reach, c.reach);
        EXPECT_EQ(attempt.fd >= 0, c.reach == Reach::Connected);
        EXPECT_EQ(LocalSocketConnect::someoneListens(path), c.reach != Reach::NobodyListens);
        if (attempt.fd >= 0) {
            ::close(attempt.fd);
        }
        if (listener >= 0) {
            ::close(listener);
        }
    }
}

// A burst of starts fills the running copy's queue: it still listens, and a
// start waits for it to take the connections before its own.
TEST_F(LocalSocketConnectTest, AFullQueueIsAListenerAndIsWaitedFor)
{
    const int listener = bound(path, 0);
    const std::vector<int> queued = fillQueue(path);
    ASSERT_FALSE(queued.empty());
    EXPECT_TRUE(LocalSocketConnect::someoneListens(path));
    // Nobody takes them: the wait ends with the queue still full.
    EXPECT_EQ(LocalSocketConnect::connectTo(path, 200).reach, Reach::QueueFull);

    // The listener takes the waiting ones a moment later: the start is in.
    const size_t waiting = queued.size();
    std::thread taker([listener, waiting] {
        ::usleep(200 * 1000);
        for (size_t i = 0; i < waiting; ++i) {
            const int accepted = ::accept(listener, nullptr, nullptr);
            if (accepted >= 0) {
                ::close(accepted);
            }
        }
    });
    const LocalSocketConnect::Attempt attempt = LocalSocketConnect::connectTo(path, 20000);
    taker.join();
    EXPECT_EQ(attempt.reach, Reach::Connected);
    if (attempt.fd >= 0) {
        ::close(attempt.fd);
    }
    closeAll(queued);
    ::close(listener);
}
