/*
 * Builds complete Ethernet frames byte by byte, for IPv4 and IPv6, and writes them to a link
 * through a packet socket. datagram() lays down the Ethernet and IP headers and gathers the
 * matching pseudo header on the way, which udp() needs for the checksum over its segment.
 * Multi-byte fields are written high byte first, whatever the host's own order. send() passes the
 * finished frames on as they are.
 */
#include "tests/support/forgedframes.h"

#include <QHostAddress>

#include <cerrno>
#include <cstring>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

void put16(QByteArray *out, uint16_t value)
{
    out->append(char(value >> 8));
    out->append(char(value & 0xff));
}

// The Internet checksum: the inverted ones' complement sum of big-endian 16-bit words. An odd last
// byte counts as the high half of a word padded with zero, so a lone 0x12 adds 0x1200.
uint16_t checksum(const QByteArray &bytes)
{
    uint32_t sum = 0;
    for (int i = 0; i + 1 < bytes.size(); i += 2) {
        sum += uint32_t(uint8_t(bytes[i]) << 8 | uint8_t(bytes[i + 1]));
    }
    if (bytes.size() % 2 != 0) {
        sum += uint32_t(uint8_t(bytes[bytes.size() - 1]) << 8);
    }
    // One fold can carry again, hence the loop: 0x2ffff becomes 0xffff + 2 = 0x10001, then 1 + 1 =
    // 2, and the result is 0xfffd.
    while (sum >> 16) {
        sum = (sum & 0xffff) + (sum >> 16);
    }
    return uint16_t(~sum);
}

QByteArray address(const char *text)
{
    const QHostAddress parsed{QString::fromLatin1(text)};
    if (parsed.protocol() == QAbstractSocket::IPv4Protocol) {
        QByteArray out;
        const quint32 v4 = parsed.toIPv4Address();
        put16(&out, uint16_t(v4 >> 16));
        put16(&out, uint16_t(v4 & 0xffff));
        return out;
    }
    const Q_IPV6ADDR v6 = parsed.toIPv6Address();
    return QByteArray(reinterpret_cast<const char *>(v6.c), 16);
}

QByteArray udp(uint16_t port, const QByteArray &payload, const QByteArray &pseudoHeader)
{
    QByteArray segment;
    put16(&segment, 40071);
    put16(&segment, port);
    put16(&segment, uint16_t(8 + payload.size()));
    put16(&segment, 0);
    segment += payload;
    // The checksum field is still zero here, as the sum requires. Both pseudo headers have an even
    // length (12 or 40 bytes), so the segment's words stay aligned.
    uint16_t sum = checksum(pseudoHeader + segment);
    // A checksum of zero on the wire means that none was computed, so a computed zero goes out as
    // 0xffff, its equal in ones' complement.
    sum = sum == 0 ? 0xffff : sum;
    segment[6] = char(sum >> 8);
    segment[7] = char(sum & 0xff);
    return segment;
}

} // namespace

namespace Frames
{

QByteArray datagram(const Mac &to, const Mac &from, const char *source, const char *destination,
                    uint16_t port, const QByteArray &payload)
{
    const QByteArray src = address(source);
    const QByteArray dst = address(destination);
    const bool v6 = src.size() == 16;
    QByteArray frame(reinterpret_cast<const char *>(to.data()), 6);
    frame.append(reinterpret_cast<const char *>(from.data()), 6);
    put16(&frame, v6 ? 0x86dd : 0x0800);
    // Lengths are 16 bits wide: over IPv4 the payload may hold at most 65535 - 20 - 8 = 65507
    // bytes before one wraps.
    const uint16_t udpLength = uint16_t(8 + payload.size());
    QByteArray pseudo = src + dst;
    if (v6) {
        put16(&pseudo, 0);
        put16(&pseudo, udpLength);
        // The explicit length keeps the leading zero bytes, at which a plain C string would end.
        pseudo.append("\0\0\0\x11", 4);
        QByteArray header;
        put16(&header, 0x6000);
        put16(&header, 0);
        put16(&header, udpLength);
        header.append(char(17));
        header.append(char(255));
        frame += header + src + dst;
    } else {
        pseudo.append('\0');
        pseudo.append(char(17));
        put16(&pseudo, udpLength);
        QByteArray header;
        put16(&header, 0x4500);
        put16(&header, uint16_t(20 + udpLength));
        put16(&header, 0x7171);
        put16(&header, 0x4000);
        header.append(char(64));
        header.append(char(17));
        put16(&header, 0);
        header += src + dst;
        // Taken while bytes 10 and 11 are still zero, and over the IP header alone.
        const uint16_t sum = checksum(header);
        header[10] = char(sum >> 8);
        header[11] = char(sum & 0xff);
        frame += header;
    }
    return frame + udp(port, payload, pseudo);
}

std::string send(const char *device, const QList<QByteArray> &frames)
{
    const int fd = socket(AF_PACKET, SOCK_RAW, 0);
    if (fd < 0) {
        return std::string("packet socket: ") + std::strerror(errno);
    }
    sockaddr_ll link{};
    link.sll_family = AF_PACKET;
    link.sll_ifindex = int(if_nametoindex(device));
    link.sll_halen = 6;
    std::string error;
    for (const QByteArray &frame : frames) {
        // The link address repeats the frame's destination, so a frame must hold at least these
        // six bytes.
        std::memcpy(link.sll_addr, frame.constData(), 6);
        if (sendto(fd, frame.constData(), size_t(frame.size()), 0,
                   reinterpret_cast<sockaddr *>(&link), sizeof link) != frame.size()) {
            error = std::string("sendto: ") + std::strerror(errno);
            break;
        }
    }
    close(fd);
    return error;
}

// Any socket serves for the query; the address stays all zeros when it fails.
Mac macOf(const char *device)
{
    Mac mac{};
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, device, IFNAMSIZ - 1);
    if (fd >= 0 && ioctl(fd, SIOCGIFHWADDR, &request) == 0) {
        std::memcpy(mac.data(), request.ifr_hwaddr.sa_data, 6);
    }
    if (fd >= 0) {
        close(fd);
    }
    return mac;
}

} // namespace Frames
