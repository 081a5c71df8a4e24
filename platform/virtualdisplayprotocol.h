#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// What the client and the substitute virtual-display driver (tools/) speak.
//
// Control: a Unix stream socket in the user's runtime folder. Each request
// is answered once, in order:
//
//   request (16 bytes, little-endian)      reply (12 bytes + payload)
//   +0  u32 sequence                       +0  u32 sequence of the request
//   +4  u32 control code                   +4  u32 status (0, or an error code)
//   +8  u32 argument 1 (width)             +8  u32 payload length
//   +12 u32 argument 2 (height)            +12 payload (the 44-byte wait record)
//
// A wait is answered when the driver has a frame; a client that gave up
// waiting skips the late reply by its sequence number.
//
// Frames: a POSIX shared-memory object that only the driver writes, B, G, R,
// x pixels, rows of `pitch` bytes from the start.
//
// State: the driver keeps a small text file beside the socket (key=value
// lines) that the display topology reads: pid, device, monitor, x, y,
// width, height, plugged.
namespace VirtualDisplayProtocol
{
constexpr uint32_t kCodePlugIn = 0x222404;
constexpr uint32_t kCodeWaitFrame = 0x222408;
constexpr uint32_t kCodeBltToBuffer = 0x22240C;
constexpr uint32_t kCodePlugOut = 0x222410;
// Our own code, not one of the driver's four: the display settings change of
// the monitor's mode, which the desktop's display settings do on Windows.
constexpr uint32_t kCodeSetMode = 0x53455400;

constexpr int kRequestBytes = 16;
constexpr int kReplyHeaderBytes = 12;
constexpr int kWaitRecordBytes = 44;

// Flags of the wait record (offset 0).
constexpr uint32_t kFlagFrameReady = 1u << 0;
constexpr uint32_t kFlagCopyNeeded = 1u << 2;
constexpr uint32_t kFlagSurfaceRemade = 1u << 5;

// Status codes in replies (the Windows error numbers that the client's log
// lines show).
constexpr uint32_t kStatusOk = 0;
constexpr uint32_t kStatusInvalidFunction = 1;
constexpr uint32_t kStatusNotReady = 21;
constexpr uint32_t kStatusInvalidParameter = 87;
constexpr uint32_t kStatusOperationAborted = 995;

constexpr const char *kDeviceString = "Ovela Virtual Monitor Assistant V4";
constexpr const char *kMonitorName = "Ovela";
constexpr const char *kMappingGuid = "{E41DE636-99CE-479D-9240-F0E11C65E02C}";

// The control socket and the state file, in the user's runtime folder.
QString socketPath();
QString statePath();
// The shared-memory name: the driver's mapping GUID plus the user id and a
// hash of the runtime folder, so that users (and sessions) never share one
// another's frames.
QString mappingName();

// The row pitch that a zero in the wait record stands for: the width
// rounded up to a multiple of 16, times 4.
inline uint32_t defaultPitch(uint32_t width)
{
    return ((width + 15u) / 16u) * 16u * 4u;
}

inline void putU32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline uint32_t getU32(const uint8_t *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
} // namespace VirtualDisplayProtocol

namespace VirtualDisplayProtocol
{
// The state file's key=value lines as the driver writes them; unknown keys
// and lines without '=' are passed over, numbers that do not read are 0.
struct DriverState {
    qint64 pid = 0;
    bool plugged = false;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    QString device;
    QString monitor;
};
// Reads at most the first 4096 bytes: a few hundred at most are ours.
DriverState parseState(const QByteArray &text);

// One request on a connection of its own (the mode change); the status, or
// -1 when the driver does not answer within timeoutMs.
int requestOnce(uint32_t code, uint32_t argument1, uint32_t argument2, int timeoutMs);
} // namespace VirtualDisplayProtocol
