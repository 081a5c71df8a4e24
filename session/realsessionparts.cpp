// The real parts behind the casting session's registry.

#include "session/sessionseams.h"

#include "capture/desktop_excapture.h"
#include "capture/desktop_mouse.h"
#include "capture/virtualdisplayexports.h"
#include "capture/virtualmonitorcontrol.h"
#include "session/desktop_audio.h"
#include "session/extendstream.h"
#include "session/pointercontrl.h"

namespace
{

// The capture folder's pointer sender as the session sees it.
class MouseSender : public IMirrorCursorSender
{
public:
    // The wrapped desktop_mouse is a member, so it is made with this object and ends with it; the
    // three overrides only pass calls on.
    explicit MouseSender(const QString &receiverIp) : m_mouse(receiverIp) {}
    void startSendMouse() override { m_mouse.startSendMouse(); }
    void pauseSendMouse(bool paused) override { m_mouse.pauseSendMouse(paused); }
    void stopSendMouse() override { m_mouse.stopSendMouse(); }

private:
    desktop_mouse m_mouse;
};

// The session's pointer sender as remote input sees it.
class CursorPauseAdapter : public RemoteCursorPause
{
public:
    explicit CursorPauseAdapter(IMirrorCursorSender *sender) : m_sender(sender) {}
    void pauseSendMouse(bool paused) override { m_sender->pauseSendMouse(paused); }

private:
    // Borrowed, not owned: the sender has to outlive the last pause call that goes through this
    // adapter.
    IMirrorCursorSender *m_sender;
};

// Joins two interfaces: the session hands in an IMirrorCursorSender, pointercontrl wants a
// RemoteCursorPause, and the adapter held here stands between them.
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
    // Members are destroyed in reverse order, so m_adapter goes before m_input, whose thread runs
    // until its own destructor. Clearing the sender first keeps that thread from calling a deleted
    // adapter.
    ~RemoteInputSession() override { m_input.setCursorSender(nullptr); }

    void setCursorSender(IMirrorCursorSender *sender) override
    {
        // The old adapter lives until the new one is in place: the input
        // thread may be using it under pointercontrl's lock.
        std::unique_ptr<CursorPauseAdapter> adapter =
            sender ? std::make_unique<CursorPauseAdapter>(sender) : nullptr;
        m_input.setCursorSender(adapter.get());
        // After the swap the local variable holds the previous adapter, which is deleted on
        // return. A null sender leaves m_adapter empty in the same way.
        m_adapter.swap(adapter);
    }
    void setPaused(bool paused) override { m_input.setPaused(paused); }

private:
    pointercontrl m_input;
    std::unique_ptr<CursorPauseAdapter> m_adapter;
};

// The device is asked for at each call, not kept here. Without one the result is null, which
// stands for no virtual monitor.
std::unique_ptr<IScreenGrabber> virtualMonitorGrabber()
{
    CUsbDevice *device = virtualMonitorDevice();
    if (!device) {
        return nullptr;
    }
    return std::make_unique<desktop_excapture>(device);
}

void cancelVirtualMonitorWait()
{
    if (CUsbDevice *device = virtualMonitorDevice()) {
        CancelWaitMonitorImage(device);
    }
}

} // namespace

// Sets factories only and creates none of the parts itself. Each object is made when its factory
// is called, and the returned unique_ptr makes the caller its owner.
MirrorSessionParts MirrorSessionParts::real()
{
    MirrorSessionParts parts;
    parts.audioSender = [](const QString &receiverIp, int dataPort) {
        return std::unique_ptr<IMirrorAudioSender>(new desktop_audio(receiverIp, dataPort));
    };
    parts.cursorSender = [](const QString &receiverIp) {
        return std::unique_ptr<IMirrorCursorSender>(new MouseSender(receiverIp));
    };
    parts.remoteInput = [](const QString &receiverIp, std::function<void()> firstTouch) {
        return std::unique_ptr<IMirrorRemoteInput>(
            new RemoteInputSession(receiverIp, std::move(firstTouch)));
    };
    parts.extendStream = [](IMirrorExtendHost *host) {
        return std::unique_ptr<IMirrorExtendStream>(new ExtendStream(host, &virtualMonitorGrabber,
                                                                     ExtendStream::EncoderFactory(),
                                                                     &cancelVirtualMonitorWait));
    };
    return parts;
}
