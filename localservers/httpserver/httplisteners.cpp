/*
 * Opens and closes the server's listening sockets from the text of the ports option, and checks
 * peer addresses against an access list. Both read comma-separated entries with the same strict
 * number and dotted-quad parsers, which work in host byte order. A new ports list first closes
 * what is open, then fills the context's listener array one entry at a time; a failing entry
 * closes them all again. The array and its count are changed without locking here, so the caller
 * must hold the ports option's lock.
 */
#include "localservers/httpserver/httplisteners.h"

#include "localservers/httpserver/httpcontext.h"
#include "localservers/httpserver/httplog.h"

#include <arpa/inet.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

namespace
{

constexpr int kMaxOpenListeners = 9;
constexpr int kListenBacklog = 128;

// Whole decimal digits only, at most `limit`.
bool parseDecimal(const std::string &text, long limit, long *value)
{
    // The digit test comes first because stol would accept a sign or leading blanks and throws on
    // text without a number. Ten digits fit a 64-bit long; leading zeros are fine, so "0080" is
    // 80.
    if (text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    *value = std::stol(text);
    return *value <= limit;
}

// "a.b.c.d" with four numbers 0-255; -1 on a shape error, 0 a number out of
// range, 1 parsed (host order into *address).
int parseDottedQuad(const std::string &text, uint32_t *address)
{
    uint32_t result = 0;
    size_t start = 0;
    for (int part = 0; part < 4; ++part) {
        // The fourth part takes all the remaining text, so "1.2.3.4.5" ends with "4.5", which is
        // not a number, and gives -1.
        const size_t end = part < 3 ? text.find('.', start) : text.size();
        if (end == std::string::npos) {
            return -1;
        }
        const std::string number = text.substr(start, end - start);
        long value = 0;
        if (!parseDecimal(number, LONG_MAX, &value)) {
            return -1;
        }
        if (value > 255) {
            return 0;
        }
        result = (result << 8) | static_cast<uint32_t>(value);
        start = end + 1;
    }
    *address = result;
    return 1;
}

std::string trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::string();
    }
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

void close_all_listening_sockets(mg_context *ctx)
{
    for (int i = 0; i < ctx->num_listeners; ++i) {
        // The listener thread's poll() holds the socket until it returns, so
        // close() alone would leave it listening a moment longer and a bind
        // of the same port right after would fail; shutdown() ends the
        // listening at once and wakes the poll.
        shutdown(ctx->listeners[i].fd, SHUT_RDWR);
        close(ctx->listeners[i].fd);
        ctx->listeners[i].fd = -1;
    }
    ctx->num_listeners = 0;
}

void wakeListener(mg_context *ctx)
{
    const uint64_t one = 1;
    if (write(ctx->wake_fd, &one, sizeof(one)) < 0) {
        // Already awake (the counter is full): nothing to add.
    }
}

} // namespace

bool mg_open_listening_port(mg_context *ctx, const char *entryText, mg_socket *listener)
{
    std::string entry = trimmed(entryText);
    // The closing "s" marks an SSL entry. It is only removed here; set_ports_option looks at the
    // entry again to act on it.
    if (!entry.empty() && entry.back() == 's') {
        entry.pop_back();
    }
    // Kept when the entry has no address part, so a bare port listens on all local IPv4 addresses.
    uint32_t address = INADDR_ANY;
    std::string portText = entry;
    const size_t colon = entry.find(':');
    if (colon != std::string::npos) {
        if (parseDottedQuad(entry.substr(0, colon), &address) != 1) {
            return false;
        }
        portText = entry.substr(colon + 1);
    }
    long port = 0;
    if (!parseDecimal(portText, 65535, &port)) {
        return false;
    }

    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    // The parser gives host order and the socket address needs network order.
    local.sin_addr.s_addr = htonl(address);

    // Non-blocking, so an accept does not hang when a connection has gone between poll and accept;
    // close-on-exec keeps the socket out of programs the process starts.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    // SO_REUSEADDR must be set before bind, so that a port whose old connections are still in
    // TIME_WAIT can be bound again. The chain stops at the first failure, which leaves errno as
    // that call set it.
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0 ||
        bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof(local)) != 0 ||
        listen(fd, kListenBacklog) != 0) {
        // Logged before close, which could change errno.
        cry(ctx, nullptr, "%s(%d): %s", "mg_open_listening_port", static_cast<int>(port),
            strerror(errno));
        if (fd >= 0) {
            close(fd);
        }
        return false;
    }
    *listener = mg_socket();
    listener->fd = fd;
    listener->local = local;
    return true;
}

int set_ports_option(mg_context *ctx, const char *list)
{
    // Closing first lets the new list name the same ports again. If the new list fails, the former
    // listeners do not come back.
    close_all_listening_sockets(ctx);
    wakeListener(ctx);
    if (list == nullptr) {
        return 1;
    }
    const std::string text = list;
    size_t start = 0;
    // With "<=" the text after the last comma counts as an entry even when empty, so "80," or an
    // empty list fails on an entry without a port and returns 0.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string entry = text.substr(start, end - start);
        start = end + 1;

        // Checked before opening, so a tenth entry fails the whole list and the array is never
        // overrun.
        if (ctx->num_listeners >= kMaxOpenListeners) {
            cry(ctx, nullptr, "%s", "Too many listeninig sockets");
            close_all_listening_sockets(ctx);
            return 0;
        }
        mg_socket listener;
        if (!mg_open_listening_port(ctx, entry.c_str(), &listener)) {
            cry(ctx, nullptr, "cannot bind to %.*s", static_cast<int>(entry.size()), entry.c_str());
            close_all_listening_sockets(ctx);
            return 0;
        }
        // back() needs non-empty text, which holds because an entry that opened has at least one
        // digit in its port.
        listener.is_ssl = trimmed(entry).back() == 's';
        if (listener.is_ssl) {
            // There is never an SSL context in this build.
            close(listener.fd);
            cry(ctx, nullptr, "%s",
                "cannot add SSL socket, please specify -ssl_cert option BEFORE -ports option");
            close_all_listening_sockets(ctx);
            return 0;
        }
        ctx->listeners[ctx->num_listeners++] = listener;
    }
    // The first wake announced the closed sockets; this one announces the complete new set.
    wakeListener(ctx);
    return 1;
}

int check_acl(mg_context *ctx, const char *list, uint32_t address)
{
    int allowed = '-';
    const std::string text = list;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string entry = trimmed(text.substr(start, end - start));
        start = end + 1;

        // An empty entry, such as one after a trailing comma, has no flag and makes the list
        // malformed. A malformed entry gives -1 even when an earlier one matched.
        const char flag = entry.empty() ? '\0' : entry[0];
        if (flag != '+' && flag != '-') {
            cry(ctx, nullptr, "%s: flag must be + or -: [%s]", "check_acl", entry.c_str());
            return -1;
        }
        const std::string subnet = entry.substr(1);
        const size_t slash = subnet.find('/');
        uint32_t network = 0;
        // Without a slash, substr takes the whole text and the mask stays 32, a single address.
        const int parsed = parseDottedQuad(subnet.substr(0, slash), &network);
        long mask = 32;
        if (parsed < 0 || (slash != std::string::npos &&
                           !parseDecimal(subnet.substr(slash + 1), LONG_MAX, &mask))) {
            cry(ctx, nullptr, "%s: subnet must be [+|-]x.x.x.x[/x]", "check_acl");
            return -1;
        }
        if (parsed == 0) {
            cry(ctx, nullptr, "%s: bad ip address: [%s]", "check_acl", entry.c_str());
            return -1;
        }
        if (mask > 32) {
            cry(ctx, nullptr, "%s: bad subnet mask: %d [%s]", "check_acl", static_cast<int>(mask),
                entry.c_str());
            return -1;
        }
        const uint32_t bits = mask == 0 ? 0 : 0xFFFFFFFFu << (32 - mask);
        if ((address & bits) == (network & bits)) {
            allowed = flag;
        }
    }
    return allowed == '+' ? 1 : 0;
}
