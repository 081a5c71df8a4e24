/*
 * Holds the set of factories for a session's optional parts behind one mutex and builds each part
 * from it on request. A create call copies the set under the lock and runs its factory after
 * releasing it, so a factory may itself call back into the registry. An empty factory yields null.
 */
#include "session/sessionseams.h"

#include <QMutex>

#include <optional>

namespace
{
QMutex s_mutex;
// Made on first use, so that the real parts need nothing at start-up.
std::optional<MirrorSessionParts> s_parts;

MirrorSessionParts current()
{
    QMutexLocker lock(&s_mutex);
    // MirrorSessionParts::real() runs with the mutex held here, so it must not call into this
    // registry: QMutex is not recursive.
    if (!s_parts) {
        s_parts = MirrorSessionParts::real();
    }
    return *s_parts;
}
} // namespace

namespace MirrorSessionSeams
{

MirrorSessionParts parts()
{
    return current();
}

void setParts(MirrorSessionParts parts)
{
    QMutexLocker lock(&s_mutex);
    s_parts = std::move(parts);
}

void restoreRealParts()
{
    // The real set is built before setParts takes the lock.
    setParts(MirrorSessionParts::real());
}

std::unique_ptr<IMirrorAudioSender> createAudioSender(const QString &receiverIp, int dataPort)
{
    const AudioSenderFactory factory = current().audioSender;
    return factory ? factory(receiverIp, dataPort) : nullptr;
}

std::unique_ptr<IMirrorCursorSender> createCursorSender(const QString &receiverIp)
{
    const CursorSenderFactory factory = current().cursorSender;
    return factory ? factory(receiverIp) : nullptr;
}

std::unique_ptr<IMirrorRemoteInput> createRemoteInput(const QString &receiverIp,
                                                      std::function<void()> firstTouch)
{
    const RemoteInputFactory factory = current().remoteInput;
    return factory ? factory(receiverIp, std::move(firstTouch)) : nullptr;
}

std::unique_ptr<IMirrorExtendStream> createExtendStream(IMirrorExtendHost *host)
{
    const ExtendStreamFactory factory = current().extendStream;
    return factory ? factory(host) : nullptr;
}

} // namespace MirrorSessionSeams
