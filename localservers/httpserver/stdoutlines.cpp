#include "localservers/httpserver/stdoutlines.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>

namespace
{

// The destination's own open file description is left as it is (it may be
// shared with the shell or a parent), so a pipe, FIFO or terminal is opened
// anew without blocking for each block; a socket gets a send that does not
// wait; a regular file takes every write at once.
ssize_t writeWithoutWaiting(int destination, const std::string &block)
{
    struct stat info {
    };
    if (fstat(destination, &info) != 0) {
        return -1;
    }
    if (S_ISREG(info.st_mode)) {
        return ::write(destination, block.data(), block.size());
    }
    if (S_ISSOCK(info.st_mode)) {
        return send(destination, block.data(), block.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(destination);
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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

// The length of the well-formed UTF-8 character at `at` (1 for ASCII), or 0
// when the bytes there are none.
size_t utf8Length(const std::string &text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return 1;
    }
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;  // no overlong forms
        high = lead == 0xed ? 0x9f : 0xbf; // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) {
        return 0;
    }
    for (size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xbf) {
            return 0;
        }
    }
    return length;
}

} // namespace

std::string StdoutLines::escape(const std::string &text, size_t limit)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // A well-formed UTF-8 character passes whole (a name in any
        // language stays readable), except the C1 controls U+0080-U+009F;
        // a byte outside such a character that is a C1 control in an 8-bit
        // terminal (0x80-0x9f) is escaped as well.
        const size_t length = utf8Length(text, i);
        const bool c1Character =
            length == 2 && byte == 0xc2 && static_cast<unsigned char>(text[i + 1]) <= 0x9f;
        std::string piece;
        if (length > 1 && !c1Character) {
            piece = text.substr(i, length);
        } else {
            for (size_t k = i; k < i + std::max<size_t>(length, 1); ++k) {
                const auto b = static_cast<unsigned char>(text[k]);
                if (b < 0x20 || b == 0x7f || (b >= 0x80 && (b <= 0x9f || c1Character))) {
                    piece += {'\\', 'x', kHex[b >> 4], kHex[b & 0x0f]};
                } else if (b == '\\') {
                    piece += "\\\\";
                } else {
                    piece += static_cast<char>(b);
                }
            }
        }
        if (out.size() + piece.size() > limit) {
            break; // never half an escape, nor half a character
        }
        out += piece;
        i += std::max<size_t>(length, 1);
    }
    return out;
}

bool StdoutLines::write(std::initializer_list<std::string> lines)
{
    return writeTo(STDOUT_FILENO, lines);
}

bool StdoutLines::writeTo(int destination, std::initializer_list<std::string> lines)
{
    // Each line keeps its share of the block, so a long first line never
    // pushes the second out; a cut line still ends with its line feed.
    const size_t share = PIPE_BUF / (lines.size() > 0 ? lines.size() : 1);
    std::string block;
    for (const std::string &line : lines) {
        block += escape(line, share - 1);
        block += '\n';
    }
    const ssize_t written = writeWithoutWaiting(destination, block);
    if (written < 0 && errno == EPIPE) {
        discardPendingSigpipe();
    }
    return written == static_cast<ssize_t>(block.size());
}
