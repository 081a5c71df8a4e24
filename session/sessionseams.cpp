#include "session/sessionseams.h"

#include <QMutex>

namespace
{
QMutex s_mutex;
MirrorSessionSeams::AudioSenderFactory s_audio;
MirrorSessionSeams::CursorSenderFactory s_cursor;
MirrorSessionSeams::RemoteInputFactory s_input;
MirrorSessionSeams::ExtendStreamFactory s_extend;

template <typename F> F copyOf(const F &factory)
{
    QMutexLocker lock(&s_mutex);
    return factory;
}
} // namespace

namespace MirrorSessionSeams
{

void setAudioSenderFactory(AudioSenderFactory factory)
{
    QMutexLocker lock(&s_mutex);
    s_audio = std::move(factory);
}

void setCursorSenderFactory(CursorSenderFactory factory)
{
    QMutexLocker lock(&s_mutex);
    s_cursor = std::move(factory);
}

void setRemoteInputFactory(RemoteInputFactory factory)
{
    QMutexLocker lock(&s_mutex);
    s_input = std::move(factory);
}

void setExtendStreamFactory(ExtendStreamFactory factory)
{
    QMutexLocker lock(&s_mutex);
    s_extend = std::move(factory);
}

std::unique_ptr<IMirrorAudioSender> createAudioSender(const QString &receiverIp, int dataPort)
{
    const AudioSenderFactory factory = copyOf(s_audio);
    return factory ? factory(receiverIp, dataPort) : nullptr;
}

std::unique_ptr<IMirrorCursorSender> createCursorSender(const QString &receiverIp)
{
    const CursorSenderFactory factory = copyOf(s_cursor);
    return factory ? factory(receiverIp) : nullptr;
}

std::unique_ptr<IMirrorRemoteInput> createRemoteInput(const QString &receiverIp,
                                                      std::function<void()> firstTouch)
{
    const RemoteInputFactory factory = copyOf(s_input);
    return factory ? factory(receiverIp, std::move(firstTouch)) : nullptr;
}

std::unique_ptr<IMirrorExtendStream> createExtendStream(IMirrorExtendHost *host)
{
    const ExtendStreamFactory factory = copyOf(s_extend);
    return factory ? factory(host) : nullptr;
}

} // namespace MirrorSessionSeams
