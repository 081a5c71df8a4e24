/*
 * Talks to the virtual-display driver over a Unix stream socket and maps the frames that it
 * shares. Open() connects; after that each operation goes through control(), which sends a
 * numbered request and reads replies until the matching number comes. A frame wait yields a record
 * whose flags decide whether the shared memory is mapped anew and whether a copy must be requested
 * before the frame is handed out. Three mutexes split the work: one for the channel, one for the
 * cancel state and one for the count of callers, which Close() waits on before it releases the
 * mapping and the socket.
 */
#include "capture/cusbdevice.h"

#include "capture/displayhandler.h"
#include "capture/vmonitorlog.h"
#include "core/tickclock.h"
#include "platform/virtualdisplayprotocol.h"

#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

using namespace VirtualDisplayProtocol;

namespace
{
// Kept per thread, so a failed wait on one thread does not overwrite the error another is about to
// read. Success does not reset it: the value is meaningful only after a failure.
thread_local uint32_t s_lastError = 0;

void setLastError(uint32_t error)
{
    s_lastError = error;
}

// Windows error numbers for what the socket reports.
uint32_t errorFromErrno(int error)
{
    switch (error) {
    case ENOENT:
        return 2; // ERROR_FILE_NOT_FOUND
    case EACCES:
    case EPERM:
        return 5; // ERROR_ACCESS_DENIED
    case ECONNREFUSED:
    case ENOTCONN:
    case EPIPE:
    case ECONNRESET:
        return kStatusNotReady;
    default:
        return 31; // ERROR_GEN_FAILURE
    }
}
} // namespace

uint32_t CUsbDevice::lastError()
{
    return s_lastError;
}

// Non-blocking, because WaitMonitorEvent() drains the event before each wait, when it is usually
// empty; a blocking read would hang there.
CUsbDevice::CUsbDevice() : m_cancelEvent(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CUsbDevice::~CUsbDevice()
{
    Close();
}

bool CUsbDevice::Open()
{
    const QByteArray path = socketPath().toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The >= keeps room for the terminating zero: with a sun_path of 108 bytes, the longest
    // accepted path has 107.
    if (path.size() >= static_cast<int>(sizeof(address.sun_path))) {
        vMonitorLog("No HDEVINFO available for this GUID");
        setLastError(kStatusInvalidParameter);
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    struct stat info {
    };
    if (stat(path.constData(), &info) != 0 || !S_ISSOCK(info.st_mode)) {
        // No driver: the interface does not exist.
        vMonitorLog("No SP_INTERFACE_DEVICE_DATA available for this GUID instance");
        setLastError(2);
        return false;
    }
    // A socket that belongs to another user is refused before any connection is made.
    if (info.st_uid != getuid()) {
        vMonitorLog("CreateFile failed error=%d", 5);
        setLastError(5);
        return false;
    }
    UniqueFd channel(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!channel ||
        connect(channel.get(), reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        // Translated before the log call, which may change errno.
        const uint32_t error = errorFromErrno(errno);
        vMonitorLog("CreateFile failed error=%d", static_cast<int>(error));
        setLastError(error);
        return false;
    }
    // Replaced only once connected, so a failed Open() leaves an earlier channel as it was.
    m_socket = std::move(channel);
    return true;
}

// The caller must hold m_deviceLock: the sequence number and the position in the reply stream are
// shared. A request is four 32-bit values (number, code, two arguments); a reply is number, status
// and payload length, then the payload.
bool CUsbDevice::control(uint32_t code, uint8_t *out, size_t outSize, bool cancellable,
                         int timeoutMs, uint32_t argument1, uint32_t argument2)
{
    if (!m_socket) {
        setLastError(6); // ERROR_INVALID_HANDLE
        return false;
    }
    const uint32_t sequence = ++m_sequence;
    uint8_t request[kRequestBytes];
    putU32(request, sequence);
    putU32(request + 4, code);
    putU32(request + 8, argument1);
    putU32(request + 12, argument2);
    // MSG_NOSIGNAL turns a closed peer into EPIPE; without it the signal could end the process.
    if (send(m_socket.get(), request, sizeof(request), MSG_NOSIGNAL) != sizeof(request)) {
        setLastError(errorFromErrno(errno));
        return false;
    }
    const uint32_t start = TickClock::now();
    uint8_t header[kReplyHeaderBytes];
    uint8_t payload[kWaitRecordBytes];
    for (;;) {
        // Read one whole reply (header and payload), then look at its number.
        size_t got = 0;
        // One loop reads both parts. need starts as the header size; for a payload of 20 bytes got
        // then returns to 0 and need becomes 20. With no payload got equals need and the loop
        // ends.
        size_t need = kReplyHeaderBytes;
        uint32_t payloadLength = 0;
        bool inPayload = false;
        while (got < need) {
            pollfd fds[2] = {{m_socket.get(), POLLIN, 0}, {m_cancelEvent.get(), POLLIN, 0}};
            int wait = -1;
            if (!cancellable) {
                // The time runs from the sending of the request, across partial reads and outdated
                // replies: with 5000 allowed and 1200 gone, poll() gets 3800.
                wait = timeoutMs - static_cast<int>(TickClock::now() - start);
                if (wait <= 0) {
                    setLastError(1460); // ERROR_TIMEOUT
                    return false;
                }
            }
            // Without cancellable only the socket is polled, so a cancel cannot break off a plug
            // or copy request.
            const int ready = poll(fds, cancellable ? 2 : 1, wait);
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            // A cancel ends the wait only between replies: a reply half read
            // would leave the stream out of step.
            if (cancellable && got == 0 && !inPayload && (fds[1].revents & POLLIN)) {
                uint64_t value = 0;
                (void)!read(m_cancelEvent.get(), &value, sizeof(value));
                setLastError(kStatusOperationAborted);
                return false;
            }
            if (ready <= 0 || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
                continue;
            }
            uint8_t *target = inPayload ? payload + got : header + got;
            const ssize_t n = recv(m_socket.get(), target, need - got, 0);
            // Zero means that the peer closed the stream; it is reported like a receive error.
            if (n <= 0) {
                setLastError(kStatusNotReady); // the driver went away
                return false;
            }
            got += static_cast<size_t>(n);
            if (!inPayload && got == need) {
                payloadLength = getU32(header + 8);
                // Checked before any payload byte is read, since recv() would otherwise write past
                // the fixed buffer.
                if (payloadLength > sizeof(payload)) {
                    setLastError(kStatusInvalidParameter);
                    return false;
                }
                if (payloadLength > 0) {
                    inPayload = true;
                    got = 0;
                    need = payloadLength;
                }
            }
        }
        // If wait 7 was cancelled and the next request is 8, the reply to 7 may still arrive
        // first. It has been read whole, so dropping it leaves the stream at the start of reply 8.
        if (getU32(header) != sequence) {
            continue; // the late answer to a wait that was cancelled
        }
        const uint32_t status = getU32(header + 4);
        if (status != kStatusOk) {
            setLastError(status);
            return false;
        }
        if (out && outSize > 0) {
            // A short payload leaves zeros at the end of out; a long one is cut to outSize.
            std::memset(out, 0, outSize);
            std::memcpy(out, payload, std::min<size_t>(outSize, payloadLength));
        }
        return true;
    }
}

// The driver's reply alone does not count as success: the display is then looked for until it
// shows up. The device lock covers only the request, so other operations can run during that
// search.
bool CUsbDevice::PlugIn()
{
    {
        std::lock_guard<std::mutex> lock(m_deviceLock);
        if (!control(kCodePlugIn, nullptr, 0, false, 5000)) {
            vMonitorLog("[CUsbDevice::PlugIn] DeviceIoControl err=%d",
                        static_cast<int>(lastError()));
            return false;
        }
    }
    const uint32_t sent = TickClock::now();
    for (;;) {
        QThread::msleep(50);
        DisplayHandler handler;
        if (!handler.Init()) {
            vMonitorLog("[CUsbDevice::PlugIn]displayHandler.Init() failed err=%d",
                        static_cast<int>(lastError()));
            return false;
        }
        if (handler.isPresent()) {
            return true;
        }
        // Tested after the presence check, so a display found in the last round still counts. The
        // two seconds start at the driver's reply, not at the request.
        if (TickClock::now() - sent > 1999) {
            vMonitorLog("[CUsbDevice::PlugIn] CheckvMonitorExist time out");
            return false;
        }
    }
}

// A pending frame wait holds the device lock, so this blocks until that wait ends; the 5000 ms
// start only afterwards.
bool CUsbDevice::PlugOut()
{
    std::lock_guard<std::mutex> lock(m_deviceLock);
    if (!control(kCodePlugOut, nullptr, 0, false, 5000)) {
        vMonitorLog("[CUsbDevice::PlugOut] DeviceIoControl err=%d", static_cast<int>(lastError()));
        return false;
    }
    return true;
}

// record must have room for kWaitRecordBytes. It is zeroed first, so a failed wait leaves no old
// values in it.
bool CUsbDevice::WaitMonitorEvent(uint8_t *record)
{
    std::memset(record, 0, kWaitRecordBytes);
    std::lock_guard<std::mutex> lock(m_deviceLock);
    {
        std::lock_guard<std::mutex> cancelLock(m_cancelMutex);
        // A cancel may have come after the last wait already had its reply; its leftover signal
        // would end this wait at once. Draining and setting m_waitPending under one lock means
        // that a later cancel() is kept.
        uint64_t stale = 0;
        (void)!read(m_cancelEvent.get(), &stale, sizeof(stale));
        m_waitPending = true;
    }
    const bool ok = control(kCodeWaitFrame, record, kWaitRecordBytes, true, 0);
    {
        std::lock_guard<std::mutex> cancelLock(m_cancelMutex);
        m_waitPending = false;
    }
    if (!ok) {
        if (lastError() == kStatusOperationAborted || lastError() == kStatusNotReady) {
            vMonitorLog("[CUsbDevice::WaitMonitorEvent] GetOverlappedResult error err=%d",
                        static_cast<int>(lastError()));
        } else {
            vMonitorLog("[CUsbDevice::WaitMonitorEvent] DeviceIoControl error err=%d",
                        static_cast<int>(lastError()));
        }
    }
    return ok;
}

// Takes only m_cancelMutex, never the device lock, which the waiter holds throughout. With no wait
// pending the call does nothing and is not remembered for the next one.
void CUsbDevice::cancel()
{
    std::lock_guard<std::mutex> lock(m_cancelMutex);
    if (m_waitPending && m_cancelEvent) {
        const uint64_t one = 1;
        (void)!write(m_cancelEvent.get(), &one, sizeof(one));
    }
}

// True does not promise pixels: when the record has no frame-ready flag, the last description is
// returned, and its pixels are null if nothing was mapped. On failure *image is not written.
bool CUsbDevice::WaitforImage(MonitorImage *image)
{
    uint8_t record[kWaitRecordBytes];
    if (!WaitMonitorEvent(record)) {
        return false;
    }
    const uint32_t flags = getU32(record);
    if (flags & kFlagFrameReady) {
        const int width = static_cast<int>(getU32(record + 8));
        const int height = static_cast<int>(getU32(record + 12));
        const int pitch = static_cast<int>(getU32(record + 16));
        // Between remakes the existing view and m_current are used again, which spares a mapping
        // per frame.
        if ((flags & kFlagSurfaceRemade) || !m_view.data()) {
            if (!RebuildSurfBuff(width, height, pitch)) {
                return false;
            }
        }
        if (flags & kFlagCopyNeeded) {
            std::lock_guard<std::mutex> lock(m_deviceLock);
            if (!control(kCodeBltToBuffer, nullptr, 0, false, 5000)) {
                vMonitorLog("[CUsbDevice::WaitforImage] IOCTL_WAIT_BLT_TO_BUFFER failed err=%d",
                            static_cast<int>(lastError()));
                return false;
            }
        }
    }
    *image = m_current;
    return true;
}

// m_current is cleared before the unmapping because its pixels point into the view. It is set
// again only at the end, so after a failure no frame is on offer.
bool CUsbDevice::RebuildSurfBuff(int width, int height, int pitch)
{
    m_current = MonitorImage{0, 0, 0, nullptr};
    unmap();
    const QByteArray name = mappingName().toLocal8Bit();
    m_mapping.reset(shm_open(name.constData(), O_RDONLY | O_CLOEXEC, 0));
    if (!m_mapping) {
        vMonitorLog("[CUsbDevice::RebuildSurfBuff]OpenFileMapping error err=%d.",
                    static_cast<int>(errorFromErrno(errno)));
        setLastError(errorFromErrno(errno));
        return false;
    }
    struct stat info {
    };
    // Frames only from a section of our own user.
    if (fstat(m_mapping.get(), &info) != 0 || info.st_uid != getuid() || info.st_size <= 0) {
        vMonitorLog("[CUsbDevice::RebuildSurfBuff]OpenFileMapping error err=%d.", 5);
        setLastError(5);
        unmap();
        return false;
    }
    if (!m_view.mapReadOnly(m_mapping.get(), static_cast<size_t>(info.st_size))) {
        vMonitorLog("[CUsbDevice::RebuildSurfBuff]MapViewOfFile error err=%d.",
                    static_cast<int>(errorFromErrno(errno)));
        setLastError(errorFromErrno(errno));
        unmap();
        return false;
    }
    // A pitch of 0 selects the default for the width. The product below is taken in 64 bits:
    // 1920x1080 with pitch 7680 needs 8294400 bytes, and a smaller section is rejected.
    const int effectivePitch =
        pitch != 0 ? pitch : static_cast<int>(defaultPitch(static_cast<uint32_t>(width)));
    // A frame that the section cannot hold is never handed out: reading it
    // would run past the mapping.
    if (width <= 0 || height <= 0 || effectivePitch < width * 4 ||
        static_cast<uint64_t>(effectivePitch) * static_cast<uint64_t>(height) > m_view.size()) {
        vMonitorLog(
            "[CUsbDevice::RebuildSurfBuff]frame %dx%d pitch %d exceeds the mapping (%zu bytes)",
            width, height, effectivePitch, m_view.size());
        setLastError(kStatusInvalidParameter);
        unmap();
        return false;
    }
    m_current =
        MonitorImage{width, height, effectivePitch, static_cast<const uint8_t *>(m_view.data())};
    return true;
}

// Does not touch m_current; whoever calls this must clear it too, or its pixels would dangle.
void CUsbDevice::unmap()
{
    m_view.reset();
    m_mapping.reset();
}

// Each call needs a matching leave(), or Close() never returns.
void CUsbDevice::enter()
{
    std::lock_guard<std::mutex> lock(m_usersMutex);
    ++m_users;
}

void CUsbDevice::leave()
{
    std::lock_guard<std::mutex> lock(m_usersMutex);
    --m_users;
    m_usersLeft.notify_all();
}

// Must not be called by a thread still counted by enter(), as the count would never reach 0. The
// cancel event stays open, so Open() can be used again afterwards.
void CUsbDevice::Close()
{
    // The frame waiter must have left before anything is freed: cancel until
    // it has (a cancel that came just before its wait began would be lost).
    std::unique_lock<std::mutex> users(m_usersMutex);
    while (m_users > 0) {
        // Released around cancel() so that leave() can lower the count meanwhile. The 20 ms limit
        // below makes the loop cancel again if the waiter had not yet begun its wait.
        users.unlock();
        cancel();
        users.lock();
        m_usersLeft.wait_for(users, std::chrono::milliseconds(20));
    }
    users.unlock();
    std::lock_guard<std::mutex> lock(m_deviceLock);
    m_current = MonitorImage{0, 0, 0, nullptr};
    unmap();
    m_socket.reset();
}
