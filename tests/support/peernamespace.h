#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Another machine on the link, for tests of what arrives from the network:
// a network namespace of its own, held by one thread of the test process,
// joined to the test's namespace (NetNamespace) by a veth pair: kHere on
// this side, kPeer on the other, both up. What the peer sends, even frames
// it forges, comes in through kHere as from a real neighbour.
//
// unshare(CLONE_NEWNET) moves only the calling thread: the peer's sockets
// are made inside run(), on its thread. The pair is deleted, and the
// namespace ends with its thread, when the object goes.
class PeerNamespace
{
public:
    static constexpr const char *kHere = "kv-pc";
    static constexpr const char *kPeer = "kv-peer";

    PeerNamespace() = default;
    // A pair under other names: a program that tells a wired adapter by its
    // name (the namespace's /sys/class/net is the host's) gets one whose
    // name says so.
    PeerNamespace(std::string here, std::string peer)
        : m_here(std::move(here)), m_peer(std::move(peer))
    {
    }
    ~PeerNamespace();
    PeerNamespace(const PeerNamespace &) = delete;
    PeerNamespace &operator=(const PeerNamespace &) = delete;

    // Makes the namespace and the pair, and adds the addresses (ip's
    // "address/prefix" forms, IPv6 ones without duplicate address
    // detection) on each side. False, with the reason, when a step fails.
    bool start(const std::vector<std::string> &hereAddresses,
               const std::vector<std::string> &peerAddresses, std::string *reason);
    // Runs `task` on the peer's thread, inside its namespace, and waits.
    void run(const std::function<void()> &task);
    // `ip <arguments>` here, or in the peer's namespace; what failed, or
    // an empty text.
    std::string ipHere(const std::vector<std::string> &arguments);
    std::string ipThere(const std::vector<std::string> &arguments);
    // The same for another network tool (`nft`, say).
    std::string toolHere(const std::string &tool, const std::vector<std::string> &arguments);
    std::string toolThere(const std::string &tool, const std::vector<std::string> &arguments);
    // Starts `program` with `arguments` inside the peer's namespace (a
    // receiver of its own process, which a test may kill or stop); it ends
    // with the namespace's thread at the latest. Its process id, or -1.
    int spawnThere(const std::string &program, const std::vector<std::string> &arguments);
    const std::string &here() const { return m_here; }
    const std::string &peer() const { return m_peer; }

private:
    void loop();

    std::string m_here = kHere;
    std::string m_peer = kPeer;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_task;
    bool m_taskDone = false;
    bool m_quit = false;
    bool m_paired = false;
};
