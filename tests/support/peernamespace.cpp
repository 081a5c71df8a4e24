/*
 * Keeps a second network namespace on a thread of its own and joins it to the caller's by a veth
 * pair. run() hands a task to that thread through m_task and waits until loop() reports it done;
 * tools for the far side and spawned programs go this way, while tools for the near side run on
 * the calling thread. start() must come first, since run() would wait for ever without the thread.
 * The destructor deletes the pair, then ends the thread.
 */
#include "tests/support/peernamespace.h"

#include "tests/support/daemonprocess.h"
#include "tests/support/netnamespace.h"
#include "tests/support/usernamespace.h"

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{

// Runs the steps of `tool` in the calling thread's namespace; the first
// failure.
std::string runSteps(const std::vector<std::vector<std::string>> &steps,
                     const std::string &tool = "ip")
{
    // Held across the whole list, as each step starts a child. Steps after the first failure are
    // not run.
    const UserNamespace::NetworkAdminForChildren networkAdmin;
    for (const auto &step : steps) {
        const std::string error = NetNamespace::runTool(tool, step);
        if (!error.empty()) {
            return error;
        }
    }
    return std::string();
}

std::vector<std::vector<std::string>> addressSteps(const std::string &device,
                                                   const std::vector<std::string> &addresses)
{
    std::vector<std::vector<std::string>> steps;
    for (const std::string &address : addresses) {
        if (address.find(':') != std::string::npos) {
            steps.push_back({"-6", "addr", "add", address, "dev", device, "nodad"});
        } else {
            steps.push_back({"addr", "add", address, "dev", device});
        }
    }
    steps.push_back({"link", "set", device, "up"});
    return steps;
}

} // namespace

PeerNamespace::~PeerNamespace()
{
    if (m_paired) {
        // Both ends at once; at once, unlike the namespace's own clean-up.
        runSteps({{"link", "del", m_here}});
    }
    if (m_thread.joinable()) {
        {
            // Set under the lock, so that loop() cannot miss it between testing its condition and
            // going to sleep.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
}

bool PeerNamespace::start(const std::vector<std::string> &hereAddresses,
                          const std::vector<std::string> &peerAddresses, std::string *reason)
{
    // The thread stays joinable after a failed start() as well, so an object can be started only
    // once.
    if (m_thread.joinable()) {
        *reason = "started twice";
        return false;
    }
    m_thread = std::thread([this] { loop(); });
    std::string error;
    long threadId = 0;
    run([&] {
        // The kernel's id is needed here, because ip looks the namespace up by it.
        threadId = long(syscall(SYS_gettid));
        if (unshare(CLONE_NEWNET) != 0) {
            error = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
            return;
        }
        error = runSteps({{"link", "set", "lo", "up"}});
    });
    if (error.empty()) {
        // A thread's id names its namespace as a process id does.
        error = runSteps({{"link", "add", m_here, "type", "veth", "peer", "name", m_peer, "netns",
                           std::to_string(threadId)}});
        // Set only once the pair exists, so the destructor does not try to delete a link that was
        // never made.
        m_paired = error.empty();
    }
    if (error.empty()) {
        run([&] { error = runSteps(addressSteps(m_peer, peerAddresses)); });
    }
    if (error.empty()) {
        error = runSteps(addressSteps(m_here, hereAddresses));
    }
    *reason = error;
    return error.empty();
}

std::string PeerNamespace::ipHere(const std::vector<std::string> &arguments)
{
    return toolHere("ip", arguments);
}

std::string PeerNamespace::ipThere(const std::vector<std::string> &arguments)
{
    return toolThere("ip", arguments);
}

std::string PeerNamespace::toolHere(const std::string &tool,
                                    const std::vector<std::string> &arguments)
{
    return runSteps({arguments}, tool);
}

std::string PeerNamespace::toolThere(const std::string &tool,
                                     const std::vector<std::string> &arguments)
{
    std::string error;
    run([&] { error = runSteps({arguments}, tool); });
    return error;
}

int PeerNamespace::spawnThere(const std::string &program, const std::vector<std::string> &arguments)
{
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    // The pointers lead into the strings, so the list of words must be complete first. All of it
    // is built before the fork, which leaves the child little to do.
    for (std::string &word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    pid_t pid = -1;
    // Forked from the peer's thread, the child is in the peer's namespace,
    // and its parent-death signal follows that thread.
    run([&] {
        pid = fork();
        if (pid == 0) {
            DaemonProcess::prepareForkedChild(parent);
            execv(argv[0], argv.data());
            // A failed exec shows only as exit status 127; the caller still gets a valid process
            // id.
            _exit(127);
        }
    });
    return int(pid);
}

void PeerNamespace::run(const std::function<void()> &task)
{
    // Must not be called from inside a task: the peer's thread would then wait for itself.
    std::unique_lock<std::mutex> lock(m_mutex);
    m_task = task;
    m_taskDone = false;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_taskDone; });
    m_task = nullptr;
}

void PeerNamespace::loop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // A finished task stays in m_task until run() wakes and clears it; testing m_taskDone
        // keeps it from running twice.
        m_changed.wait(lock, [this] { return m_quit || (m_task && !m_taskDone); });
        if (m_quit) {
            return;
        }
        const std::function<void()> task = m_task;
        lock.unlock();
        task();
        lock.lock();
        m_taskDone = true;
        m_changed.notify_all();
    }
}
