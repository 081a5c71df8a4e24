#pragma once

#include "platform/icmpecho.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

// An echo layer that a test scripts; every requester made while it lives
// uses it. Each echo answers at once with the next scripted outcome, or
// with the default one when the script is empty.
class FakeIcmpEcho
{
public:
    FakeIcmpEcho();
    ~FakeIcmpEcho();
    FakeIcmpEcho(const FakeIcmpEcho &) = delete;
    FakeIcmpEcho &operator=(const FakeIcmpEcho &) = delete;

    static IcmpEchoResult reply(int roundTripMs);
    static IcmpEchoResult replyStatus(uint32_t status);
    static IcmpEchoResult timeout();

    void setDefault(const IcmpEchoResult &result);
    void push(const IcmpEchoResult &result);
    // Opening fails with this errno (0: opening works).
    void setOpenError(int error);

    int echoCount() const;
    std::vector<uint32_t> targets() const;
    std::vector<int> payloadSizes() const;
    bool waitForEchoes(int count, int timeoutMs) const;

private:
    struct State {
        mutable std::mutex mutex;
        mutable std::condition_variable echoed;
        IcmpEchoResult defaultResult = FakeIcmpEcho::timeout();
        std::deque<IcmpEchoResult> script;
        int openError = 0;
        std::vector<uint32_t> targets;
        std::vector<int> payloadSizes;
        std::vector<QByteArray> payloads;
    };
    class Requester;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
