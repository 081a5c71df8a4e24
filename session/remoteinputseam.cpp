#include "session/remoteinputseam.h"

#include "session/pointercontrl.h"
#include "session/sessionseams.h"

#include <QMutex>

namespace
{

// The session's pointer sender as remote input sees it.
class CursorPauseAdapter : public RemoteCursorPause
{
public:
    explicit CursorPauseAdapter(IMirrorCursorSender *sender) : m_sender(sender) {}
    void pauseSendMouse(bool paused) override { m_sender->pauseSendMouse(paused); }

private:
    IMirrorCursorSender *m_sender;
};

class RemoteInputSession : public IMirrorRemoteInput
{
public:
    RemoteInputSession(const QString &receiverIp, std::function<void()> firstTouch)
        : m_input(receiverIp)
    {
        // Emitted on the input thread; the session's callback may be called
        // on any thread.
        QObject::connect(&m_input, &pointercontrl::signalFirstTouch, [firstTouch] {
            if (firstTouch) {
                firstTouch();
            }
        });
    }
    ~RemoteInputSession() override { m_input.setCursorSender(nullptr); }

    void setCursorSender(IMirrorCursorSender *sender) override
    {
        // The old adapter lives until the new one is in place: the input
        // thread may be using it under pointercontrl's lock.
        std::unique_ptr<CursorPauseAdapter> adapter =
            sender ? std::make_unique<CursorPauseAdapter>(sender) : nullptr;
        m_input.setCursorSender(adapter.get());
        m_adapter.swap(adapter);
    }
    void setPaused(bool paused) override { m_input.setPaused(paused); }

private:
    pointercontrl m_input;
    std::unique_ptr<CursorPauseAdapter> m_adapter;
};

} // namespace

namespace RemoteInputSeam
{

void installRemoteInput()
{
    MirrorSessionSeams::setRemoteInputFactory(
        [](const QString &receiverIp, std::function<void()> firstTouch) {
            return std::unique_ptr<IMirrorRemoteInput>(
                new RemoteInputSession(receiverIp, std::move(firstTouch)));
        });
}

void installExtendStream(ExtendStream::GrabberFactory grabbers)
{
    ExtendStream::registerFactory(std::move(grabbers));
}

} // namespace RemoteInputSeam
