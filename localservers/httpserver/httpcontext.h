#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Slots of the option values; the numbers are the server's own and leave
// 16, 18 and 19 unused.
enum OptionIndex : int {
    OPT_ROOT = 0,
    OPT_INDEX_FILES = 1,
    OPT_PORTS = 2,
    OPT_DIR_LIST = 3,
    OPT_CGI_EXTENSIONS = 4,
    OPT_CGI_INTERPRETER = 5,
    OPT_CGI_ENV = 6,
    OPT_SSI_EXTENSIONS = 7,
    OPT_AUTH_REALM = 8,
    OPT_AUTH_GPASSWD = 9,
    OPT_AUTH_PUT = 10,
    OPT_ACCESS_LOG = 11,
    OPT_ERROR_LOG = 12,
    OPT_SSL_CERTIFICATE = 13,
    OPT_ALIASES = 14,
    OPT_ACL = 15,
    OPT_PROTECT = 17,
    OPT_ADMIN_URI = 20,
    OPT_MAX_THREADS = 21,
    OPT_IDLE_TIME = 22,
    OPT_MIME_TYPES = 23,
    NUM_OPTIONS = 24
};

constexpr int kMaxListeners = 10; // slots; at most 9 are ever opened
constexpr int kQueueLength = 20;  // accepted connections waiting for a worker
constexpr size_t kMaxRequestSize = 8192;
// How long a peer has to send its whole request head, from the accept.
constexpr std::chrono::milliseconds kRequestHeadTime{10000};
// Connections of one peer address that may wait for their request head at
// once. One more cuts the oldest of them, so slow connections of an address
// (the receiver's own, too) never keep its next request from a worker.
constexpr int kMaxPendingHeadsPerPeer = 32;

// A listening or an accepted socket with its addresses.
struct mg_socket {
    int fd = -1;
    sockaddr_in local{};
    sockaddr_in remote{};
    bool is_ssl = false;
    std::chrono::steady_clock::time_point accepted{};
    uint64_t serial = 0; // names the connection among the pending heads
};

// An accepted connection whose request head has not been read yet.
struct mg_pending_head {
    uint64_t serial = 0;
    int fd = -1;
    in_addr_t peer = 0;
};

struct mg_context {
    std::atomic<int> stop_flag{0}; // 0 running, 1 stop requested, 2 everything released

    // Log destinations; guarded by log_mutex (the setters of "error_log" and
    // "access_log" swap them while workers write).
    std::mutex log_mutex;
    FILE *error_log = stderr;
    FILE *access_log = nullptr;

    // Guarded by option_locks[OPT_PORTS].
    mg_socket listeners[kMaxListeners];
    int num_listeners = 0;

    std::optional<std::string> options[NUM_OPTIONS];
    std::mutex option_locks[NUM_OPTIONS];

    // Guarded by thr_mutex: the counts, the queue and the thread lists.
    std::mutex thr_mutex;
    std::condition_variable thr_cond;   // a worker ended
    std::condition_variable empty_cond; // the queue is no longer empty
    std::condition_variable full_cond;  // the queue is no longer full
    int max_threads = 0;
    int num_threads = 0;
    int num_idle = 0;
    mg_socket queue[kQueueLength];
    int sq_head = 0;
    int sq_tail = 0;
    std::vector<std::thread> workers;
    std::vector<std::thread::id> ended_workers; // ended, not yet joined

    // Guarded by pending_mutex: the connections waiting for their head,
    // oldest first. An entry leaves before its socket is closed, so a cut
    // (shutdown) never reaches a descriptor that was reused.
    std::mutex pending_mutex;
    std::deque<mg_pending_head> pending_heads;
    uint64_t next_serial = 0;
    // kRequestHeadTime; tests shorten or lengthen it.
    std::atomic<long long> head_time_ms{kRequestHeadTime.count()};

    // Eventfds: wake_fd wakes the listener when the listeners change;
    // stop_fd turns readable for good once a stop is requested, so every
    // wait of the listener and the workers ends.
    int wake_fd = -1;
    int stop_fd = -1;

    std::thread listener;
};

// A copy of the option's text, taken under its lock.
std::optional<std::string> option_value(mg_context *ctx, int index);
