#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// Where the casting session meets the parts that other folders build: the
// system-sound sender, the pointer sender, remote input and the dual-screen
// extend stream. The session makes each one only when its rule says so,
// through the registry below, whose default is the real parts; nothing has to
// be registered for a session to have them.
//
// Thread: the registry is changed (by tests) only while no session runs, and
// is otherwise only read. Each created object is used from the session thread
// (audio, pointer, remote input) or the video worker's thread (extend stream).

// The system-sound sender: UDP to the receiver's data port.
class IMirrorAudioSender
{
public:
    virtual ~IMirrorAudioSender() = default;
    virtual void startRecorder() = 0;
    virtual void stopRecorder() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
};

// The dedicated pointer sender (UDP to the receiver's pointer port).
class IMirrorCursorSender
{
public:
    virtual ~IMirrorCursorSender() = default;
    // Returns once its thread runs.
    virtual void startSendMouse() = 0;
    virtual void pauseSendMouse(bool paused) = 0;
    virtual void stopSendMouse() = 0;
};

// Remote input from the receiver. Deleting it ends its thread.
class IMirrorRemoteInput
{
public:
    virtual ~IMirrorRemoteInput() = default;
    virtual void setCursorSender(IMirrorCursorSender *sender) = 0;
    virtual void setPaused(bool paused) = 0;
};

// What the extend stream reads of the video worker without a lock.
class IMirrorExtendHost
{
public:
    virtual ~IMirrorExtendHost() = default;
    virtual bool isPaused() const = 0;
    virtual bool drawsCursor() const = 0;
    virtual int frameRate() const = 0;
};

// The dual-screen extend stream: its own grabber, encoder, capture-and-encode
// thread and send queue. Its packets are written by the video worker's thread
// through the sender it is handed (types 260, 261; safe mode turns 261 into
// 262 in the sender).
class IMirrorExtendStream
{
public:
    // Writes one packet on the video connection, whole or not at all; 0 on
    // success, -1 when the connection is down, 1 when the worker's stop held
    // it back (see MirrorSendResult).
    using PacketSender = std::function<int(const uint8_t *payload, int length, uint16_t type)>;

    virtual ~IMirrorExtendStream() = default;
    // End of the worker's encoder choice: create the extend encoder for the
    // virtual monitor's current size.
    virtual void initExtendEncoder(int frameRate, int bitrate, int targetWidth,
                                   int targetHeight) = 0;
    // Stop and join the thread, send (connected) or drop what is queued, close
    // the encoder.
    virtual void closeExtendEncoder(bool connected, const PacketSender &send) = 0;
    // The worker's capture choice: create the extend grabber when the virtual
    // monitor exists, then (re)start the thread.
    virtual void initExtendCapture() = 0;
    // Stop and join the thread and delete the grabber (before a new capture).
    virtual void releaseExtendCapture() = 0;
    // Send what is queued; false when a send failed or was held back by the
    // stop (the rest is dropped; a failure ends the worker with 259).
    virtual bool drainExtendQueue(const PacketSender &send) = 0;
    virtual void requestKeyFrame() = 0;
    virtual void setHeaderPending() = 0;
    virtual void resetStats() = 0;
    virtual bool hasEncoder() const = 0;
    virtual int encoderSourceWidth() const = 0;
    virtual int encoderSourceHeight() const = 0;
};

namespace MirrorSessionSeams
{
using AudioSenderFactory =
    std::function<std::unique_ptr<IMirrorAudioSender>(const QString &receiverIp, int dataPort)>;
using CursorSenderFactory =
    std::function<std::unique_ptr<IMirrorCursorSender>(const QString &receiverIp)>;
// firstTouch is called (on any thread) when the first input from the
// receiver arrives.
using RemoteInputFactory = std::function<std::unique_ptr<IMirrorRemoteInput>(
    const QString &receiverIp, std::function<void()> firstTouch)>;
using ExtendStreamFactory =
    std::function<std::unique_ptr<IMirrorExtendStream>(IMirrorExtendHost *host)>;
} // namespace MirrorSessionSeams

// One factory for each part. An empty factory leaves that part out: the
// session goes on without sound, with the pointer drawn into the frames,
// without remote input, or with the primary stream only.
struct MirrorSessionParts {
    MirrorSessionSeams::AudioSenderFactory audioSender;
    MirrorSessionSeams::CursorSenderFactory cursorSender;
    MirrorSessionSeams::RemoteInputFactory remoteInput;
    MirrorSessionSeams::ExtendStreamFactory extendStream;

    // desktop_audio, desktop_mouse, pointercontrl, and ExtendStream grabbing
    // the virtual monitor: a desktop_excapture on virtualMonitorDevice()
    // while a device is open; without one the stream has nothing to encode.
    static MirrorSessionParts real();
};

namespace MirrorSessionSeams
{
// The registry: the real parts until a test replaces them.
MirrorSessionParts parts();
void setParts(MirrorSessionParts parts);
void restoreRealParts();

// Null when the registry has no factory for the part (or the factory made none).
std::unique_ptr<IMirrorAudioSender> createAudioSender(const QString &receiverIp, int dataPort);
std::unique_ptr<IMirrorCursorSender> createCursorSender(const QString &receiverIp);
std::unique_ptr<IMirrorRemoteInput> createRemoteInput(const QString &receiverIp,
                                                      std::function<void()> firstTouch);
std::unique_ptr<IMirrorExtendStream> createExtendStream(IMirrorExtendHost *host);
} // namespace MirrorSessionSeams
