// Datagrams as the discovery sockets hand them over. Anyone on the network
// can send to port 48689 and to the multicast DNS group, so each input is
// read by every reader a datagram of either port meets: the broadcast reply
// parser, and the multicast DNS dispatch with the receiver name of a
// response and the host name a query asks for.
//
// The readers are given a length and promise to read no further: each runs
// on a buffer of exactly the datagram's size (a sanitizer sees any read past
// it) and again on the datagram followed by bytes of a well-formed reply and
// announcement, which must change nothing. Names are bounded by the bytes
// they come from, and a receiver's name by ReceiverName's bounds.

#include "discovery/discoveryconstants.h"
#include "discovery/discoveryreply.h"
#include "discovery/mdnsmessage.h"
#include "discovery/receivername.h"
#include "fuzz/fuzzinput.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{

// What a reader would find if it read past the end it was given.
QByteArray tempting()
{
    return QByteArray(":Room:8121:25123:56789:sn=0x1f:8 ") + DiscoveryConstants::kReplyBoxWord +
           QByteArray("\x05x@Far\x05_raop\0", 14) + DiscoveryConstants::kReceiverFamilyMarker;
}

struct Readings {
    DiscoveryReply reply;
    MdnsMessage::Kind kind = MdnsMessage::Kind::Ignored;
    QString firstName;
    QString receiverName;
    bool receiverNameOutOfBounds = false;
    QString queryName;
    QString qualified;
    bool marker = false;

    bool operator==(const Readings &other) const
    {
        return reply.status == other.reply.status && reply.name == other.reply.name &&
               reply.sn == other.reply.sn && kind == other.kind && firstName == other.firstName &&
               receiverName == other.receiverName &&
               receiverNameOutOfBounds == other.receiverNameOutOfBounds &&
               queryName == other.queryName && qualified == other.qualified &&
               marker == other.marker;
    }
};

Readings read(const char *data, qsizetype length)
{
    Readings out;
    out.reply = DiscoveryReply::parse(data, length);
    out.kind = MdnsMessage::classify(data, length);
    out.firstName = MdnsMessage::decodeName(data, length, MdnsMessage::kNameOffset);
    out.receiverName = MdnsMessage::receiverName(data, length, &out.receiverNameOutOfBounds);
    out.queryName = MdnsMessage::queryName(data, length);
    out.qualified = MdnsMessage::qualifiedHostName(out.queryName);
    out.marker = MdnsMessage::hasReceiverMarker(data, length);
    return out;
}

void checkBounds(const Readings &r, qsizetype length)
{
    using Status = DiscoveryReply::Status;
    if (r.reply.status == Status::Accepted) {
        // Fields are split at ':' and the value taken between '=' signs.
        FUZZ_CHECK(!r.reply.name.contains(QLatin1Char(':')), "a reply name holds a separator");
        FUZZ_CHECK(!r.reply.sn.contains(QLatin1Char(':')) && !r.reply.sn.contains(QLatin1Char('=')),
                   "a reply value holds a separator");
        FUZZ_CHECK(r.reply.name.size() + r.reply.sn.size() <= length, "reply texts past the bytes");
        FUZZ_CHECK(ReceiverName::fits(r.reply.name), "a reply name past its bounds");
    } else {
        FUZZ_CHECK(r.reply.name.isEmpty() && r.reply.sn.isEmpty(), "texts of a dropped reply");
    }
    // A byte decodes to at most one UTF-16 unit; dots stand where length
    // bytes stood.
    const qsizetype afterHeader = std::max<qsizetype>(0, length - MdnsMessage::kNameOffset);
    FUZZ_CHECK(r.firstName.size() <= afterHeader, "a name longer than its bytes");
    FUZZ_CHECK(r.queryName.size() <= afterHeader, "a query name longer than its bytes");
    FUZZ_CHECK(r.receiverName.size() <= r.firstName.size(), "a receiver name past its name");
    FUZZ_CHECK(ReceiverName::fits(r.receiverName), "a receiver name past its bounds");
    FUZZ_CHECK(!r.receiverNameOutOfBounds || (r.receiverName.isEmpty() && r.marker),
               "a name refused and kept, or refused without the marker");
    if (!r.receiverName.isEmpty()) {
        FUZZ_CHECK(r.marker && length >= 13, "a receiver name without the marker");
        FUZZ_CHECK(r.firstName.contains(r.receiverName), "a receiver name not from its name");
    }
    if (length < MdnsMessage::kMinimumDispatchedSize) {
        FUZZ_CHECK(r.kind == MdnsMessage::Kind::Ignored, "a short datagram dispatched");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const qsizetype length = qsizetype(std::min<size_t>(size, 65536));
    const std::vector<char> exact(data, data + length);
    const char *bytes = exact.empty() ? nullptr : exact.data();
    const Readings readings = read(bytes, length);
    checkBounds(readings, length);

    QByteArray longer(exact.data(), int(exact.size()));
    longer += tempting();
    FUZZ_CHECK(read(longer.constData(), length) == readings, "bytes past the length were read");
    FUZZ_CHECK(read(bytes, length) == readings, "the same datagram read differently");

    // Names at every offset a malformed datagram can point to.
    for (qsizetype offset = 0; offset < std::min<qsizetype>(length, 64); ++offset) {
        const QString name = MdnsMessage::decodeName(bytes, length, offset);
        FUZZ_CHECK(name.size() <= length - offset, "a name longer than its bytes");
        FUZZ_CHECK(MdnsMessage::decodeName(longer.constData(), length, offset) == name,
                   "bytes past the length were read");
    }
    return 0;
}
