#include "session/mirrorpacket.h"

#include "core/framesteps.h"
#include "core/loghub.h"
#include "core/tickclock.h"

#include <QTcpSocket>

#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>

#include <cstring>

namespace
{

void putLe32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// The safe-mode scramble. Both tables must equal the receiver's: an offset is
// added to each of the first 16 bytes (mod 256), then byte i of the result is
// moved to position kSafePermutation[i].
constexpr uint8_t kSafeOffsets[MirrorSafeMode::kScrambledBytes] = {
    0x5a, 0x13, 0xc7, 0x2e, 0x91, 0x44, 0xb8, 0x0d, 0x76, 0xe3, 0x39, 0xaf, 0x62, 0x1c, 0xd5, 0x8b,
};
constexpr uint8_t kSafePermutation[MirrorSafeMode::kScrambledBytes] = {
    7, 12, 3, 14, 0, 9, 5, 11, 2, 15, 6, 1, 13, 4, 10, 8,
};

} // namespace

namespace MirrorPacketHeader
{

uint32_t timeSeconds(uint32_t tickMs)
{
    return tickMs / 1000;
}

uint32_t timeFraction(uint32_t tickMs)
{
    const double micros = double(tickMs % 1000) * 1000.0;
    return uint32_t(micros * 4294967296.0 * 1e-6);
}

void build(uint8_t *out, uint32_t payloadLength, uint16_t type, uint32_t tickMs)
{
    std::memset(out, 0, kSize);
    putLe32(out, payloadLength);
    out[4] = uint8_t(type);
    out[5] = uint8_t(type >> 8);
    putLe32(out + 8, timeFraction(tickMs));
    putLe32(out + 12, timeSeconds(tickMs));
}

QByteArray build(uint32_t payloadLength, uint16_t type, uint32_t tickMs)
{
    QByteArray header(kSize, '\0');
    build(reinterpret_cast<uint8_t *>(header.data()), payloadLength, type, tickMs);
    return header;
}

} // namespace MirrorPacketHeader

namespace MirrorSafeMode
{

void scramble(uint8_t *data, size_t length)
{
    if (length < size_t(kScrambledBytes)) {
        return;
    }
    uint8_t shifted[kScrambledBytes];
    for (int i = 0; i < kScrambledBytes; ++i) {
        shifted[i] = uint8_t(data[i] + kSafeOffsets[i]);
    }
    for (int i = 0; i < kScrambledBytes; ++i) {
        data[kSafePermutation[i]] = shifted[i];
    }
}

void unscramble(uint8_t *data, size_t length)
{
    if (length < size_t(kScrambledBytes)) {
        return;
    }
    uint8_t original[kScrambledBytes];
    for (int i = 0; i < kScrambledBytes; ++i) {
        original[i] = uint8_t(data[kSafePermutation[i]] - kSafeOffsets[i]);
    }
    std::memcpy(data, original, kScrambledBytes);
}

uint16_t safeTypeFor(uint16_t type)
{
    if (type == VideoFrame) {
        return VideoFrameSafe;
    }
    if (type == ExtendFrame) {
        return ExtendFrameSafe;
    }
    return type;
}

} // namespace MirrorSafeMode

namespace AnnexB
{

int findStartCode(const uint8_t *data, int length)
{
    for (int i = 0; i <= length - 5; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 0 && data[i + 3] == 1) {
            return i;
        }
    }
    return -1;
}

int findShortStartCode(const uint8_t *data, int length)
{
    for (int i = 0; i <= length - 4; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            return i;
        }
    }
    return -1;
}

int frameStartAfterHeader(const uint8_t *data, int length)
{
    const int longCode = findStartCode(data, length);
    if (longCode >= 0) {
        return longCode;
    }
    return findShortStartCode(data, length);
}

bool isKeyFrame(const uint8_t *data, int length)
{
    int nal = -1;
    if (length >= 5 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1) {
        nal = 4;
    } else if (length >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 1) {
        nal = 3;
    }
    if (nal < 0) {
        return false;
    }
    const int h264Type = data[nal] & 0x1f;
    const int hevcType = (data[nal] >> 1) & 0x3f;
    return h264Type == 5 || hevcType == 19 || hevcType == 20 || hevcType == 21;
}

} // namespace AnnexB

namespace
{

bool isStopRequested(const std::atomic<int> *stopRequested)
{
    return stopRequested != nullptr && stopRequested->load() != 0;
}

// Waits until the socket has handed some of its bytes to the network, up to
// the piece wait; a stop ends the wait at once (the rest goes out unwaited).
void waitForPiece(QTcpSocket *socket, const std::atomic<int> *stopRequested)
{
    constexpr int kSliceMs = 100;
    const qint64 before = socket->bytesToWrite();
    for (int waited = 0; waited < MirrorPacketHeader::kPieceWaitMs; waited += kSliceMs) {
        if (socket->bytesToWrite() < before || socket->bytesToWrite() == 0 ||
            isStopRequested(stopRequested) || socket->state() != QAbstractSocket::ConnectedState) {
            return;
        }
        socket->waitForBytesWritten(kSliceMs);
    }
}

// Waits until the whole packet has been handed to the network, as long as
// the network takes some of it within each piece wait; a stop or a closed
// connection ends the wait at once.
void waitForPacket(QTcpSocket *socket, const std::atomic<int> *stopRequested)
{
    while (socket->bytesToWrite() > 0) {
        const qint64 before = socket->bytesToWrite();
        waitForPiece(socket, stopRequested);
        if (socket->bytesToWrite() >= before) {
            return; // no progress, a stop, or the connection is gone
        }
    }
}

// Hands the pieces straight to the kernel in one call while the socket
// buffers nothing of an earlier packet (whose tail must go first): the
// bytes are not copied into the socket's own buffer first. Returns how many
// bytes the kernel took (0 when it takes none now), or -1 when the
// connection is gone.
qint64 sendDirect(QTcpSocket *socket, iovec *pieces, int count)
{
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0 || socket->bytesToWrite() > 0) {
        return 0;
    }
    msghdr message{};
    message.msg_iov = pieces;
    message.msg_iovlen = size_t(count);
    for (;;) {
        // MSG_NOSIGNAL: a receiver that is gone is an error here, not a signal.
        const ssize_t sent = ::sendmsg(int(fd), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) {
            return qint64(sent);
        }
        if (errno == EINTR) {
            continue;
        }
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

} // namespace

int sendMirrorPacket(QTcpSocket *socket, const uint8_t *payload, int length, uint16_t type,
                     bool safeMode, bool waitEachPiece, const std::atomic<int> *stopRequested)
{
    if (socket == nullptr || socket->state() != QAbstractSocket::ConnectedState) {
        LOG_ERROR() << "Cannot send frame: TCP socket is not connected";
        return MirrorPacketFailed;
    }
    if (isStopRequested(stopRequested)) {
        // A header without its payload would break the receiver's framing.
        return MirrorPacketStopped;
    }
    if (length < 0) {
        length = 0;
    }

    // Scramble a copy: the caller's buffer may still be needed (statistics,
    // the extend queue).
    uint8_t firstBytes[MirrorSafeMode::kScrambledBytes];
    const bool scrambled = safeMode && MirrorSafeMode::safeTypeFor(type) != type;
    if (scrambled) {
        type = MirrorSafeMode::safeTypeFor(type);
        if (length >= MirrorSafeMode::kScrambledBytes) {
            std::memcpy(firstBytes, payload, sizeof(firstBytes));
            MirrorSafeMode::scramble(firstBytes, sizeof(firstBytes));
        }
    }

    uint8_t header[MirrorPacketHeader::kSize];
    MirrorPacketHeader::build(header, uint32_t(length), type, TickClock::now());
    FrameSteps::mark(FrameSteps::Packetised);
    // The header and the whole payload go to the kernel in one call, not a
    // system call and a trip through the network stack for every few hundred
    // bytes; what the kernel does not take now goes to the socket's buffer
    // and out behind it. The receiver reads the same bytes.
    iovec pieces[3];
    int count = 0;
    pieces[count++] = {header, sizeof(header)};
    int offset = 0;
    if (scrambled && length >= MirrorSafeMode::kScrambledBytes) {
        pieces[count++] = {firstBytes, sizeof(firstBytes)};
        offset = int(sizeof(firstBytes));
    }
    if (offset < length) {
        pieces[count++] = {const_cast<uint8_t *>(payload) + offset, size_t(length - offset)};
    }
    qint64 taken = sendDirect(socket, pieces, count);
    bool written = taken >= 0;
    for (int i = 0; written && i < count; ++i) {
        const auto *bytes = static_cast<const char *>(pieces[i].iov_base);
        const qint64 size = qint64(pieces[i].iov_len);
        const qint64 skip = qMin(taken, size);
        taken -= skip;
        if (skip < size) {
            written = socket->write(bytes + skip, size - skip) == size - skip;
        }
    }
    socket->flush();
    if (written && waitEachPiece) {
        waitForPacket(socket, stopRequested);
    }
    if (!written || socket->state() != QAbstractSocket::ConnectedState) {
        // Whatever follows would be read as the rest of this packet.
        LOG_ERROR() << "Mirror packet of" << length << "bytes cut short: the connection is closed";
        socket->abort();
        return MirrorPacketFailed;
    }
    return MirrorPacketWritten;
}
