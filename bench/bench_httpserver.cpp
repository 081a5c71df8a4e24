// One large file fetched by parallel loopback clients at once, from the file
// server and, in the same run, from python3 -m http.server serving the same
// file: total throughput of each and their ratio.
//
//   bench_httpserver [size MiB] [clients]      (default 1024 MiB, 8 clients)

#include "localservers/httpserver/httpserver.h"
#include "tests/support/testenvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{

// Port 0 is left in the zeroed address, so bind lets the kernel pick an unused port and
// getsockname reads back which one. The socket is closed before returning, so the number is only a
// reservation in name: the caller should listen on it soon.
quint16 freePort(const char *address)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, address, &local.sin_addr);
    bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof(local));
    socklen_t length = sizeof(local);
    getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length);
    close(fd);
    return ntohs(local.sin_port);
}

// Returns a connected blocking socket that the caller must close, or -1 with nothing left open.
int connectTo(const char *address, quint16 port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    inet_pton(AF_INET, address, &remote.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&remote), sizeof(remote)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Bytes of one GET, head included; the body is read and dropped.
qint64 fetch(const char *address, quint16 port, const QByteArray &target)
{
    const int fd = connectTo(address, port);
    if (fd < 0) {
        return -1;
    }
    // HTTP/1.0 without keep-alive has the server close the connection after the body, and that
    // close is what ends the read loop, since Content-Length is never parsed.
    const QByteArray request = "GET " + target + " HTTP/1.0\r\nHost: bench\r\n\r\n";
    send(fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL);
    std::vector<char> buffer(1 << 20);
    qint64 total = 0;
    for (;;) {
        // Zero means the peer closed and a negative value means an error; both end the loop, and
        // the caller judges by the total whether enough arrived.
        const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) {
            break;
        }
        total += n;
    }
    close(fd);
    return total;
}

// All clients at once; seconds until the last one has everything.
double runClients(const char *address, quint16 port, const QByteArray &target, int clients,
                  qint64 fileSize, bool *complete)
{
    // Atomic because every client thread may add to it.
    std::atomic<int> shortReads{0};
    std::vector<std::thread> threads;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < clients; ++i) {
        // Capturing by reference works because all threads are joined before this function
        // returns.
        threads.emplace_back([&] {
            // A failed connection gives -1, which is below any file size and so counts as a short
            // read.
            if (fetch(address, port, target) < fileSize) {
                ++shortReads;
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    *complete = shortReads.load() == 0;
    // Read after the joins, so the time covers thread start, connecting and the slowest client's
    // transfer.
    return timer.nsecsElapsed() / 1e9;
}

// Polls by connecting, pausing 50 ms after each refusal; a successful probe is closed without
// sending a request.
bool waitForListener(const char *address, quint16 port, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        const int fd = connectTo(address, port);
        if (fd >= 0) {
            close(fd);
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

// Eight clients fetching 1024 MiB each in 4 s print as 8192 MiB and 2048 MiB/s.
void report(const char *name, double seconds, qint64 totalBytes, bool complete)
{
    std::printf("%-24s %8.0f MiB in %6.2f s = %7.0f MiB/s%s\n", name, totalBytes / 1048576.0,
                seconds, totalBytes / 1048576.0 / seconds, complete ? "" : "  (SHORT READS)");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    TestEnvironment::setUpPrivateHome();
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is no number, which max raises to 1.
    const qint64 sizeMiB = argc > 1 ? std::max(1, atoi(argv[1])) : 1024;
    const int clients = argc > 2 ? std::max(1, atoi(argv[2])) : 8;
    const qint64 fileSize = sizeMiB * 1048576;

    const QString folder = TestEnvironment::privateRoot() + QStringLiteral("/home");
    const QString path = folder + QStringLiteral("/large.bin");
    {
        // The enclosing block closes the file, flushing its last bytes before a server opens it.
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QByteArray chunk(8 << 20, '\0');
        for (int i = 0; i < chunk.size(); ++i) {
            // The unsigned product wraps at 32 bits and its top byte is kept: i = 1 gives 158, i =
            // 2 gives 60.
            chunk[i] = static_cast<char>((i * 2654435761u) >> 24);
        }
        for (qint64 written = 0; written < fileSize; written += chunk.size()) {
            // The last write is cut to what remains: 12 MiB is written as 8 and then 4.
            file.write(chunk.constData(), std::min<qint64>(chunk.size(), fileSize - written));
        }
    }
    // Counts file bodies only, not response heads.
    const qint64 totalBytes = fileSize * clients;
    // The server writes two lines per request to standard output; keep them
    // apart from the figures.
    std::fflush(stdout);
    std::printf("%d clients, one %lld MiB file each, over loopback\n", clients,
                static_cast<long long>(sizeMiB));

    const char *ours = "127.0.37.90";
    mg_context *ctx = mg_start();
    mg_set_option(ctx, "root", "");
    const quint16 ourPort = freePort(ours);
    if (mg_set_option(ctx, "ports",
                      (QByteArray(ours) + ':' + QByteArray::number(ourPort)).constData()) != 1) {
        std::fprintf(stderr, "bench_httpserver: cannot listen\n");
        return 1;
    }
    mg_set_shared_path(path.toUtf8().constData());
    // Warm the page cache so both servers read from memory.
    fetch(ours, ourPort, "/" + path.toUtf8().toPercentEncoding());
    bool complete = false;
    // Percent-encoding also turns the slashes of the absolute path into %2F, so the target is one
    // segment after the leading slash.
    const double ourSeconds = runClients(ours, ourPort, "/" + path.toUtf8().toPercentEncoding(),
                                         clients, fileSize, &complete);
    report("file server", ourSeconds, totalBytes, complete);
    // Stopped before the second server starts, so the two never compete for the processor.
    mg_stop(ctx);

    const char *theirs = "127.0.37.91";
    const quint16 theirPort = freePort(theirs);
    // If neither lookup finds an interpreter the name is empty, nothing starts, and the wait below
    // runs out.
    const QString python = QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable()
                               ? QStringLiteral("/usr/bin/python3")
                               : QStandardPaths::findExecutable(QStringLiteral("python3"));
    QProcess server;
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(QProcess::nullDevice());
    // The folder is the server's root, hence the short target /large.bin in its run.
    server.start(python, {QStringLiteral("-m"), QStringLiteral("http.server"),
                          QString::number(theirPort), QStringLiteral("--bind"),
                          QString::fromLatin1(theirs), QStringLiteral("--directory"), folder});
    // start() returns before Python is listening, so clients must not be timed until a connection
    // succeeds.
    if (!waitForListener(theirs, theirPort, 15000)) {
        std::fprintf(stderr, "bench_httpserver: python3 -m http.server did not start\n");
        return 1;
    }
    const double theirSeconds =
        runClients(theirs, theirPort, "/large.bin", clients, fileSize, &complete);
    report("python3 -m http.server", theirSeconds, totalBytes, complete);
    server.kill();
    server.waitForFinished(5000);

    // Both runs move the same bytes, so the inverse ratio of times is the ratio of throughputs: 12
    // s against 4 s prints 3.0x.
    std::printf("file server / python3: %.1fx\n", theirSeconds / ourSeconds);
    QFile::remove(path);
    TestEnvironment::tearDownPrivateHome();
    return 0;
}
