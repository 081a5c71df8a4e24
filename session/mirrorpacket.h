#pragma once

#include <QByteArray>

#include <atomic>
#include <cstddef>
#include <cstdint>

class QTcpSocket;

// Packet types written on the mirror stream.
enum MirrorPacketType : uint16_t {
    VideoConfig = 256,     // primary parameter sets, before every forced key frame
    VideoFrame = 257,      // one primary frame (Annex B)
    VideoFrameSafe = 259,  // a primary frame with its first 16 bytes scrambled
    ExtendConfig = 260,    // extend-stream parameter sets
    ExtendFrame = 261,     // one extend-stream frame
    ExtendFrameSafe = 262, // an extend-stream frame with its first 16 bytes scrambled
    // Written by a receiver on the streams it sends back to the PC.
    CameraConfig = 512, // camera parameter sets (H.264)
    CameraFrame = 513,  // one camera frame
    ReturnSound = 514,  // signed 16-bit mono PCM at 22050 Hz
    // Also met on the cross-network stream; consumed and dropped there.
    OtherStream0 = 0,
    OtherStream1 = 1,
    OtherStream2 = 2,
    OtherStream5 = 5,
    OtherStream4096 = 4096,
};

// The 128-byte header in front of every mirror-stream payload. All fields are
// little-endian:
//
//   0      4      6      8          12         16                128
//   +------+------+------+----------+----------+-----------------+
//   |length| type | 0    | fraction | seconds  | zero            |
//   +------+------+------+----------+----------+-----------------+
//
// Bytes 8-15 read as one 64-bit number are an NTP-style timestamp: seconds in
// the upper half, the binary fraction of the second in the lower half, both
// taken from the tick clock (not wall time).
namespace MirrorPacketHeader
{
constexpr int kSize = 128;
// How long a packet's write waits for the network to take more of it.
constexpr int kPieceWaitMs = 3000;

// Fills out[0..127] for a payload of payloadLength bytes at tick count tickMs.
void build(uint8_t *out, uint32_t payloadLength, uint16_t type, uint32_t tickMs);
QByteArray build(uint32_t payloadLength, uint16_t type, uint32_t tickMs);

// The two time fields for a tick count.
uint32_t timeSeconds(uint32_t tickMs);
uint32_t timeFraction(uint32_t tickMs);
} // namespace MirrorPacketHeader

// Safe mode: the first 16 bytes of a frame payload are scrambled by a fixed
// table that the receiver reverses. Payloads under 16 bytes stay unchanged.
namespace MirrorSafeMode
{
constexpr int kScrambledBytes = 16;
void scramble(uint8_t *data, size_t length);
// The receiver's side (used by the fake receiver in tests).
void unscramble(uint8_t *data, size_t length);
// 257 -> 259, 261 -> 262; other types stay.
uint16_t safeTypeFor(uint16_t type);
} // namespace MirrorSafeMode

// Annex B helpers.
namespace AnnexB
{
// First 00 00 00 01 at positions 0 .. length-5; -1 when none.
int findStartCode(const uint8_t *data, int length);
// First 00 00 01 (3-byte start code) at positions 0 .. length-4; -1 when none.
int findShortStartCode(const uint8_t *data, int length);
// Where a frame packet that follows a parameter-set packet starts: the first
// 4-byte start code, or, when the output holds none, the first 3-byte one
// (so a key frame is not dropped); -1 when there is no start code at all.
int frameStartAfterHeader(const uint8_t *data, int length);
// The output begins with a start code whose NAL unit is an H.264 IDR slice
// (type 5) or an HEVC IRAP picture (types 19, 20, 21).
bool isKeyFrame(const uint8_t *data, int length);
} // namespace AnnexB

// What sendMirrorPacket did.
enum MirrorSendResult : int {
    MirrorPacketWritten = 0, // the whole packet went to the socket
    MirrorPacketFailed = -1, // the socket was not connected, or it failed part-way (logged)
    MirrorPacketStopped = 1, // the stop had been requested: nothing was written
};

// Writes one packet on a connected socket: the header and the payload in one
// write and one flush, then (with waitEachPiece) waits until the network has
// taken all of it, as long as it takes some within every 3000 ms. A packet is
// written whole or not at all: a stop requested before the header keeps the
// whole packet back (MirrorPacketStopped); once the header is out the payload
// follows in full, a stop only cutting the wait short. When the socket fails
// part-way the packet is cut short: the socket is aborted, so the stream
// sends nothing more after it (MirrorPacketFailed).
// Safe mode scrambles a copy of the first 16 payload bytes of frame types and
// writes the safe type. Call it on the socket's thread only.
int sendMirrorPacket(QTcpSocket *socket, const uint8_t *payload, int length, uint16_t type,
                     bool safeMode, bool waitEachPiece, const std::atomic<int> *stopRequested);
