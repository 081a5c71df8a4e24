#include "tests/settings/fakeicmpecho.h"

#include <cerrno>
#include <chrono>

class FakeIcmpEcho::Requester : public IcmpEcho
{
public:
    explicit Requester(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    IcmpEchoResult sendEcho(uint32_t target, const QByteArray &payload, int) override
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        IcmpEchoResult result = m_state->defaultResult;
        // Scripted outcomes are used up in push order; after that the default applies, a timeout
        // unless setDefault() changed it.
        if (!m_state->script.empty()) {
            result = m_state->script.front();
            m_state->script.pop_front();
        }
        m_state->targets.push_back(target);
        m_state->payloadSizes.push_back(payload.size());
        m_state->payloads.push_back(payload);
        m_state->echoed.notify_all();
        return result;
    }

private:
    std::shared_ptr<State> m_state;
};

FakeIcmpEcho::FakeIcmpEcho()
{
    // The lambda captures this copy and not the fake itself, so the state lives as long as the
    // factory or a requester still holds it.
    std::shared_ptr<State> state = m_state;
    IcmpEcho::setFactory([state](int *error) -> std::unique_ptr<IcmpEcho> {
        std::lock_guard<std::mutex> lock(state->mutex);
        // Read at each opening, so setOpenError() does not affect requesters already made.
        if (state->openError != 0) {
            *error = state->openError;
            return nullptr;
        }
        return std::make_unique<Requester>(state);
    });
}

FakeIcmpEcho::~FakeIcmpEcho()
{
    IcmpEcho::setFactory(nullptr);
}

IcmpEchoResult FakeIcmpEcho::reply(int roundTripMs)
{
    IcmpEchoResult result;
    result.replied = true;
    result.roundTripMs = roundTripMs;
    return result;
}

IcmpEchoResult FakeIcmpEcho::replyStatus(uint32_t status)
{
    IcmpEchoResult result;
    result.replied = true;
    result.status = status;
    return result;
}

IcmpEchoResult FakeIcmpEcho::timeout()
{
    IcmpEchoResult result;
    result.error = ETIMEDOUT;
    return result;
}

void FakeIcmpEcho::setDefault(const IcmpEchoResult &result)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->defaultResult = result;
}

void FakeIcmpEcho::push(const IcmpEchoResult &result)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->script.push_back(result);
}

void FakeIcmpEcho::setOpenError(int error)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->openError = error;
}

int FakeIcmpEcho::echoCount() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return int(m_state->targets.size());
}

std::vector<uint32_t> FakeIcmpEcho::targets() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->targets;
}

std::vector<int> FakeIcmpEcho::payloadSizes() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->payloadSizes;
}

bool FakeIcmpEcho::waitForEchoes(int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    // Echoes recorded before the call count too. False means the time ran out with fewer than
    // count.
    return m_state->echoed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return int(m_state->targets.size()) >= count; });
}
