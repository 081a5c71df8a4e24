#include "localservers/httpserver/stdoutlines.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>

namespace
{

// Standard output's own open file description is left as it is (it may be
// shared with the shell or a parent), so a pipe, FIFO or terminal is opened
// anew without blocking for each block; a socket gets a send that does not
// wait; a regular file takes every write at once.
ssize_t writeWithoutWaiting(const std::string &block)
{
    struct stat info {
    };
    if (fstat(STDOUT_FILENO, &info) != 0) {
        return -1;
    }
    if (S_ISREG(info.st_mode)) {
        return ::write(STDOUT_FILENO, block.data(), block.size());
    }
    if (S_ISSOCK(info.st_mode)) {
        return send(STDOUT_FILENO, block.data(), block.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    const int fd = open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return -1; // a FIFO without a reader, or no /proc: dropped
    }
    const ssize_t written = ::write(fd, block.data(), block.size());
    close(fd);
    return written;
}

// A write into a pipe whose reader is gone raises SIGPIPE; the server's
// threads keep it blocked, so take it back here instead of leaving it
// pending.
void discardPendingSigpipe()
{
    sigset_t pending;
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        const timespec zero{0, 0};
        sigtimedwait(&pipe, nullptr, &zero);
    }
}

} // namespace

std::string StdoutLines::escape(const std::string &text, size_t limit)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        std::string piece(1, c);
        if (byte < 0x20 || byte == 0x7f) {
            piece = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0x0f]};
        } else if (c == '\\') {
            piece = "\\\\";
        }
        if (out.size() + piece.size() > limit) {
            break; // never half an escape
        }
        out += piece;
    }
    return out;
}

bool StdoutLines::write(std::initializer_list<std::string> lines)
{
    // Each line keeps its share of the block, so a long first line never
    // pushes the second out; a cut line still ends with its line feed.
    const size_t share = PIPE_BUF / (lines.size() > 0 ? lines.size() : 1);
    std::string block;
    for (const std::string &line : lines) {
        block += escape(line, share - 1);
        block += '\n';
    }
    const ssize_t written = writeWithoutWaiting(block);
    if (written < 0 && errno == EPIPE) {
        discardPendingSigpipe();
    }
    return written == static_cast<ssize_t>(block.size());
}
