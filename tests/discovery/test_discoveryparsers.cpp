// Broadcast replies, multicast DNS messages and the probe, as bytes.

#include "core/loghub.h"
#include "core/unaskedbyteslog.h"
#include "discovery/desktop_mdns.h"
#include "discovery/discoveryconstants.h"
#include "discovery/discoveryprobe.h"
#include "discovery/discoveryreply.h"
#include "discovery/mdnsmessage.h"
#include "discovery/probeanswerwatch.h"
#include "discovery/receivername.h"
#include "tests/support/capturedlog.h"
#include "tests/support/fakediscoveryreceiver.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStringList>

#include <gtest/gtest.h>

#include <iterator>
#include <memory>

namespace
{

using Status = DiscoveryReply::Status;

// Copies up to the first zero byte. Payloads with a zero inside are built with an explicit length
// instead.
QByteArray bytes(const char *text)
{
    return QByteArray(text);
}

// A header with the given flags, then what follows.
QByteArray mdnsDatagram(quint16 flags, const QByteArray &body)
{
    QByteArray header(12, '\0');
    // Flags go in with the high byte first, as DNS sends them: 0x8400 becomes 0x84 in byte 2 and
    // 0x00 in byte 3. Byte 7 is the low byte of the answer count, so the header announces one
    // answer.
    header[2] = char(flags >> 8);
    header[3] = char(flags & 0xFF);
    header[7] = 1;
    return header + body;
}

// Writes a DNS name: a length byte before each part and a zero byte, the root label, at the end.
// "_tcp" becomes 04 and four characters. The length has to fit one byte, so a part may hold at
// most 255 bytes.
QByteArray labels(const QList<QByteArray> &parts)
{
    QByteArray out;
    for (const QByteArray &part : parts) {
        out.append(char(part.size()));
        out.append(part);
    }
    return out + '\0';
}

// receiverName gives a name just for datagrams that contain these bytes. They may stand anywhere
// in it: one case below has them inside the first label.
const QByteArray kMarker(DiscoveryConstants::kReceiverFamilyMarker);

// Names at and past the bounds of a receiver's name, as UTF-8.
QByteArray repeated(const char *piece, int times)
{
    QByteArray out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}
const QByteArray kAcute("\xCC\x81");            // U+0301, a combining mark
const QByteArray kAlef("\xD7\x90");             // U+05D0, right to left
const QByteArray kGrinning("\xF0\x9F\x98\x80"); // U+1F600, two UTF-16 units

// An announcement whose instance name is "id@<name>._raop._tcp.local", the
// name cut into labels of at most 255 bytes (joined with '.' when read).
QByteArray longAnnouncement(const QByteArray &name)
{
    // "id@" is part of the cut text. With 128 letters the instance has 131 bytes and fits one
    // label, so the name is read back unchanged. With 63000 letters it has 63003 bytes and makes
    // 247 full labels and one of 18 bytes.
    QList<QByteArray> parts;
    const QByteArray instance = "id@" + name;
    for (int at = 0; at < instance.size(); at += 255) {
        parts.append(instance.mid(at, 255));
    }
    parts << "_raop"
          << "_tcp"
          << "local";
    return mdnsDatagram(0x8400, labels(parts) + kMarker);
}

} // namespace

// GoogleTest finds this overload through the namespace of DiscoveredDevice, so it has to stand
// outside the unnamed one. Without it a failed comparison of device lists would print raw object
// bytes.
void PrintTo(const DiscoveredDevice &device, std::ostream *out)
{
    *out << "{" << device.name.toStdString() << ", " << device.ip.toStdString() << ", "
         << device.sn.toStdString() << "}";
}

TEST(DiscoveryProbe, FiftyBytesWithLengthAndText)
{
    const QByteArray probe = DiscoveryProbe::bytes();
    // Byte 15 holds 0x0D, which is 13, the length of the text that starts at byte 20. If the text
    // changes, the length has to change with it. Bytes 33 to 49 stay zero and bring the probe to
    // its 50 bytes.
    QByteArray expected(50, '\0');
    expected[15] = 0x0D;
    expected.replace(20, 13, "FindZirvolith");
    EXPECT_EQ(probe, expected);
}

TEST(DiscoveryReply, Table)
{
    // For a payload that is refused, name and sn are expected to be empty, so a caller never gets
    // half of a reply.
    struct Case {
        const char *what;
        QByteArray payload;
        Status status;
        QString name;
        QString sn;
    };
    // Fields are counted from 0. With exactly five the key and value stand in field 4, with more
    // in field 5, and the value is what lies between the first "=" and the next one or the end of
    // the field. Two rows give an explicit length because their text goes on after a zero byte:
    // the first has 32 bytes of reply, the zero and 24 bytes that must be ignored, 57 in all.
    const Case cases[] = {
        {"seven fields", bytes("Zirvolith516:Room A:8121:25123:56789:sn=0x1f:8"), Status::Accepted,
         "Room A", "0x1f"},
        {"exactly five fields take field 4", bytes("Zirvolith516:Box:8121:25123:sn=0x3"),
         Status::Accepted, "Box", "0x3"},
        {"six fields take field 5", bytes("Zirvolith516:Box:1:2:x:sn=0x4"), Status::Accepted, "Box",
         "0x4"},
        {"field 5 without '='", bytes("Zirvolith516:Room A:8121:25123:56789:nokey:8"),
         Status::NoKeyValue, "", ""},
        {"empty value", bytes("Zirvolith516:Room A:8121:25123:56789:sn=:8"), Status::Accepted,
         "Room A", ""},
        {"value ends at a second '='", bytes("Zirvolith516:R:1:2:3:sn=0x1=7:8"), Status::Accepted,
         "R", "0x1"},
        {"the key is not examined", bytes("Zirvolith516:R:1:2:3:id=abc:8"), Status::Accepted, "R",
         "abc"},
        {"four fields", bytes("Zirvolith516:Box:8121:sn=0x3"), Status::TooFewFields, "", ""},
        {"empty name", bytes("Zirvolith516::8121:25123:56789:sn=0x2:8"), Status::Accepted, "",
         "0x2"},
        {"empty fields kept", bytes("Zirvolith516:R::::sn=0x9"), Status::Accepted, "R", "0x9"},
        {"no box word", bytes("Hello516:Room:8121:25123:56789:sn=0x1:8"), Status::NotAReply, "",
         ""},
        {"box word is case-sensitive", bytes("zirvolith516:Room:8121:25123:56789:sn=0x1:8"),
         Status::NotAReply, "", ""},
        {"read up to the first zero byte",
         QByteArray("Zirvolith516:Room:1:2:3:sn=0x5:8\0Zirvolith:X:1:2:3:sn=0x6", 57),
         Status::Accepted, "Room", "0x5"},
        {"box word only after the zero byte", QByteArray("Hello\0Zirvolith516:a:1:2:3:sn=1", 31),
         Status::NotAReply, "", ""},
        {"a probe reads as empty text", DiscoveryProbe::bytes(), Status::NotAReply, "", ""},
        {"empty datagram", QByteArray(), Status::NotAReply, "", ""},
        {"invalid UTF-8 in the name", bytes("Zirvolith516:\xff\xfeRoom:1:2:3:sn=0x1:8"),
         Status::Accepted, QString::fromUtf8("\xff\xfeRoom"), "0x1"},
        {"the fake receiver's reply", FakeDiscoveryReceiver::replyText("Lobby", 0x1234abcd),
         Status::Accepted, "Lobby", "0x1234abcd"},
        {"a name of 128 characters", FakeDiscoveryReceiver::replyText(QByteArray(128, 'n'), 1),
         Status::Accepted, QString(128, QLatin1Char('n')), "0x1"},
        {"a name of 129 characters", FakeDiscoveryReceiver::replyText(QByteArray(129, 'n'), 1),
         Status::NameOutOfBounds, "", ""},
        {"a name of 64 KB", FakeDiscoveryReceiver::replyText(QByteArray(65000, 'n'), 1),
         Status::NameOutOfBounds, "", ""},
        {"a letter under 8 marks", FakeDiscoveryReceiver::replyText("e" + repeated(kAcute, 8), 1),
         Status::Accepted, QString::fromUtf8("e" + repeated(kAcute, 8)), "0x1"},
        {"a letter under 32722 marks",
         FakeDiscoveryReceiver::replyText("e" + repeated(kAcute, 32722), 1),
         Status::NameOutOfBounds, "", ""},
        {"a bidi run of 21800 pairs",
         FakeDiscoveryReceiver::replyText(repeated("a\xD7\x90", 21800), 1), Status::NameOutOfBounds,
         "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const DiscoveryReply reply = DiscoveryReply::parse(c.payload.constData(), c.payload.size());
        EXPECT_EQ(reply.status, c.status);
        // For invalid UTF-8 the expected name goes through the same conversion, so the row asks
        // for replacement characters instead of a refusal.
        EXPECT_EQ(reply.name, c.name);
        EXPECT_EQ(reply.sn, c.sn);
    }
}

// Every cut of a reply parses as the cut alone would: nothing past the given
// length is read, even when the buffer goes on.
TEST(DiscoveryReply, ReadsOnlyTheGivenLength)
{
    const QByteArray full = "Zirvolith516:Room A:8121:25123:56789:sn=0x1f:8";
    for (int length = 0; length <= full.size(); ++length) {
        SCOPED_TRACE(length);
        const QByteArray cut = full.left(length);
        // Here the bytes after length are still the rest of the reply, while the copy in cut ends
        // with the zero that QByteArray keeps after its data. A parser that ran on until a zero
        // would give different results for the two.
        const DiscoveryReply fromBuffer = DiscoveryReply::parse(full.constData(), length);
        const DiscoveryReply alone = DiscoveryReply::parse(cut.constData(), cut.size());
        EXPECT_EQ(fromBuffer.status, alone.status);
        EXPECT_EQ(fromBuffer.name, alone.name);
        EXPECT_EQ(fromBuffer.sn, alone.sn);
    }
    // Drops "f:8", which leaves six fields ending in "sn=0x1". The value is cut as well, and the
    // reply is still accepted with what is there.
    const DiscoveryReply cut = DiscoveryReply::parse(full.constData(), full.size() - 3);
    EXPECT_EQ(cut.sn, "0x1");
}

TEST(DiscoveryReply, SenderText)
{
    // A socket that serves both IP versions reports an IPv4 sender in the mapped form
    // "::ffff:a.b.c.d". That form is reduced to the plain address; a true IPv6 sender gives empty
    // text, which the datagram handler takes as no usable address.
    const struct {
        const char *sender;
        const char *text;
    } cases[] = {
        {"::ffff:192.168.1.20", "192.168.1.20"},
        {"192.168.1.20", "192.168.1.20"},
        {"::ffff:127.0.0.5", "127.0.0.5"},
        {"fe80::1", ""},
        {"::1", ""},
        {"2001:db8::20", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sender);
        EXPECT_EQ(DiscoveryReply::senderText(QHostAddress(QString::fromLatin1(c.sender))),
                  QString::fromLatin1(c.text));
    }
}

TEST(BroadcastDiscovery, HandlesDatagramsIntoOneBatch)
{
    // Debug level lets the capture see lines of low severity too. The counts below are compared
    // from step to step, so the order of the calls matters.
    const std::shared_ptr<CapturedLog> log = CapturedLog::install(LogLevel::Debug);
    const QString formatError = QStringLiteral("the mdns format is error !");

    DiscoveredDeviceList batch;
    const QHostAddress sender(QStringLiteral("::ffff:192.168.1.20"));
    // The address comes from the sender, never from the text.
    desktop_mdns::handleDatagram("Zirvolith516:10.9.8.7:8121:25123:56789:sn=0x1f:8", sender,
                                 &batch);
    // Too few fields add no device and do not count as a format error. That line is logged for a
    // reply with enough fields but no "=" where the value should be, as the next call shows.
    desktop_mdns::handleDatagram("Zirvolith516:Box:8121:sn=0x3", sender, &batch);
    EXPECT_EQ(log->count(formatError), 0);
    desktop_mdns::handleDatagram("Zirvolith516:Room A:8121:25123:56789:nokey:8", sender, &batch);
    EXPECT_EQ(log->count(formatError), 1);
    // The client's own broadcast can come back to it. It holds no reply text and must pass without
    // a device and without a log line.
    desktop_mdns::handleDatagram(DiscoveryProbe::bytes(), QHostAddress(QStringLiteral("0.0.0.0")),
                                 &batch);
    // The text is a valid reply, but the sender has no IPv4 form, so there is no address to store
    // and the device is left out.
    desktop_mdns::handleDatagram("Zirvolith516:Six:1:2:3:sn=0x7:8",
                                 QHostAddress(QStringLiteral("fe80::1")), &batch);
    // The same reply a second time is added again: the handler does not look for duplicates in the
    // batch, which therefore ends with two equal devices.
    desktop_mdns::handleDatagram("Zirvolith516:10.9.8.7:8121:25123:56789:sn=0x1f:8", sender,
                                 &batch);

    const DiscoveredDeviceList expected = {
        {"10.9.8.7", "192.168.1.20", "0x1f"},
        {"10.9.8.7", "192.168.1.20", "0x1f"},
    };
    EXPECT_EQ(batch, expected);
    EXPECT_EQ(log->count(formatError), 1);

    // A name past its bounds: no record, and a line in the refusals' log.
    UnaskedBytesLog refused("refused here:");
    // The return value separates the cases: false for the reply with a 200-character name, true
    // for the one that added a device. Just the second changes the batch, which grows from 2 to 3.
    EXPECT_FALSE(desktop_mdns::handleDatagram(
        FakeDiscoveryReceiver::replyText(QByteArray(200, 'n'), 1), sender, &batch, &refused));
    EXPECT_TRUE(desktop_mdns::handleDatagram(FakeDiscoveryReceiver::replyText("Hall", 1), sender,
                                             &batch, &refused));
    EXPECT_EQ(batch.size(), 3);
    // The refusal line carries the log's own prefix, the sender and the start of the payload, so a
    // refused receiver can still be found in the log.
    EXPECT_EQ(log->count(QStringLiteral("refused here: \"192.168.1.20 Zirvolith516:nnn")), 1);
}

TEST(BroadcastDiscovery, BroadcastTargetsAreTheIpv4BroadcastAddresses)
{
    QNetworkAddressEntry wired;
    wired.setIp(QHostAddress(QStringLiteral("192.168.1.20")));
    wired.setBroadcast(QHostAddress(QStringLiteral("192.168.1.255")));
    // Has no broadcast address, as on a tunnel, so there is nothing to send to and it must be
    // skipped.
    QNetworkAddressEntry pointToPoint;
    pointToPoint.setIp(QHostAddress(QStringLiteral("10.8.0.2")));
    QNetworkAddressEntry ipv6;
    ipv6.setIp(QHostAddress(QStringLiteral("fe80::1")));
    // The broadcast address is set on purpose: the entry has to be dropped for being IPv6, not for
    // lacking an address.
    ipv6.setBroadcast(QHostAddress(QStringLiteral("fe80::ffff")));
    QNetworkAddressEntry second;
    second.setIp(QHostAddress(QStringLiteral("172.16.0.4")));
    second.setBroadcast(QHostAddress(QStringLiteral("172.16.255.255")));

    // The targets keep the order of the entries they come from.
    const QList<QHostAddress> expected = {QHostAddress(QStringLiteral("192.168.1.255")),
                                          QHostAddress(QStringLiteral("172.16.255.255"))};
    EXPECT_EQ(desktop_mdns::broadcastTargets({wired, pointToPoint, ipv6, second}), expected);
}

TEST(MdnsMessage, Classify)
{
    using Kind = MdnsMessage::Kind;
    // A message needs at least 14 bytes, which is the 12-byte header and two more. Then the flags
    // decide: with the top bit, 0x8000, it is a response, with all bits zero a query, and with
    // anything else it is ignored. 0x7FFF has every bit but the top one and is ignored too.
    const struct {
        const char *what;
        QByteArray datagram;
        Kind kind;
    } cases[] = {
        {"13 bytes", QByteArray(13, '\0'), Kind::Ignored},
        {"14 bytes, flags 0", QByteArray(14, '\0'), Kind::Query},
        {"response", mdnsDatagram(0x8400, QByteArray(2, '\0')), Kind::Response},
        {"response bit alone", mdnsDatagram(0x8000, QByteArray(2, '\0')), Kind::Response},
        {"recursion desired", mdnsDatagram(0x0100, QByteArray(2, '\0')), Kind::Ignored},
        {"just below the response bit", mdnsDatagram(0x7FFF, QByteArray(2, '\0')), Kind::Ignored},
        {"13-byte response", mdnsDatagram(0x8400, QByteArray(1, '\0')), Kind::Ignored},
        {"empty", QByteArray(), Kind::Ignored},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MdnsMessage::classify(c.datagram.constData(), c.datagram.size()), c.kind);
    }
}

TEST(MdnsMessage, ReceiverNameTable)
{
    const struct {
        const char *what;
        QByteArray datagram;
        const char *name;
    } cases[] = {
        {"announcement with the marker",
         FakeDiscoveryReceiver::raopAnnouncement("abc123@Meeting Room"), "Meeting Room"},
        {"the same without the marker",
         FakeDiscoveryReceiver::raopAnnouncement("abc123@Meeting Room", false), ""},
        {"no at-sign", mdnsDatagram(0x8400, labels({"_raop", "_tcp", "local"}) + kMarker), ""},
        {"at-sign first", FakeDiscoveryReceiver::raopAnnouncement("@Meeting Room"), ""},
        {"at-sign last, then _raop", FakeDiscoveryReceiver::raopAnnouncement("abc@"), ""},
        {"no _raop after the at-sign",
         mdnsDatagram(0x8400, labels({"abc@Room", "_airplay", "_tcp", "local"}) + kMarker), ""},
        {"marker inside the first label",
         mdnsDatagram(0x8400, labels({"id" + kMarker + "@Hall", "_raop", "_tcp", "local"})),
         "Hall"},
        {"label running past the end takes the bytes present",
         mdnsDatagram(0x8400, '\xC0' + QByteArray("abc@Lobby._raop") + kMarker), "Lobby"},
        {"0xC0 0x0C is a length, not a pointer",
         mdnsDatagram(0x8400, QByteArray("\xC0\x0C", 2) + kMarker), ""},
        {"0xC0 length, no _raop in the bytes present",
         mdnsDatagram(0x8400, '\xC0' + kMarker + "x@Cut"), ""},
        {"invalid UTF-8 in the name", FakeDiscoveryReceiver::raopAnnouncement("id@\xff\xfeRoom"),
         "\xff\xfeRoom"},
        {"13 bytes with the marker cut off", kMarker.left(13), ""},
        {"first label empty", mdnsDatagram(0x8400, QByteArray(1, '\0') + kMarker), ""},
        {"a name of 128 characters", longAnnouncement(QByteArray(128, 'n')),
         "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"
         "n"
         "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as true, so the check after the call proves that the function clears the flag.
        // The loop over the refused names starts with false for the same reason.
        bool outOfBounds = true;
        EXPECT_EQ(
            MdnsMessage::receiverName(c.datagram.constData(), c.datagram.size(), &outOfBounds),
            QString::fromUtf8(c.name));
        EXPECT_FALSE(outOfBounds);
    }
    // Names past the bounds: none, and said so.
    const QByteArray past[] = {
        longAnnouncement(QByteArray(129, 'n')),
        longAnnouncement(QByteArray(63000, 'n')),
        longAnnouncement("e" + repeated(kAcute, 9)),
        longAnnouncement(repeated("a\xD7\x90", 10000)),
    };
    // The entry with 9 marks has just 10 characters, so it is refused for its marks. The other
    // three are refused for their length, and the pairs of letters make 20000 characters.
    for (const QByteArray &datagram : past) {
        SCOPED_TRACE(datagram.size());
        bool outOfBounds = false;
        // The result is empty here just as for a datagram that names no receiver. A caller that
        // wants to tell the two apart has to look at the flag.
        EXPECT_EQ(MdnsMessage::receiverName(datagram.constData(), datagram.size(), &outOfBounds),
                  QString());
        EXPECT_TRUE(outOfBounds);
    }
}

// A receiver's name is a few dozen characters: the bounds are generous to
// every script, and refuse what no elision can cut.
TEST(ReceiverName, FitsTable)
{
    // Two limits apply: 128 characters for the name and 8 combining marks on one grapheme.
    // Characters are code points, so 128 emoji fit although they take 256 UTF-16 units. A joiner
    // does not start a new count: 5 marks before it and 4 after it make 9 and are refused.
    // Fourteen letters with 8 marks each come to 126 characters and pass both limits.
    const struct {
        const char *what;
        QByteArray utf8;
        bool fits;
    } cases[] = {
        {"empty", "", true},
        {"plain", "Meeting Room 3", true},
        {"128 letters", QByteArray(128, 'a'), true},
        {"129 letters", QByteArray(129, 'a'), false},
        {"128 characters of two UTF-16 units", repeated(kGrinning, 128), true},
        {"129 of them", repeated(kGrinning, 129), false},
        {"128 characters of right-to-left and left-to-right", repeated("a\xD7\x90", 64), true},
        {"Vietnamese", "Ph\xC3\xB2ng h\xE1\xBB\x8Dp t\xE1\xBA\xA7ng 2", true},
        {"Hindi",
         "\xE0\xA4\xB8\xE0\xA4\xAE\xE0\xA5\x8D\xE0\xA4\xAE\xE0\xA5\x87\xE0\xA4\xB2\xE0\xA4\xA8",
         true},
        {"a family of four with skin tones, one grapheme",
         "\xF0\x9F\x91\xA8\xF0\x9F\x8F\xBB\xE2\x80\x8D\xF0\x9F\x91\xA9\xF0\x9F\x8F\xBB"
         "\xE2\x80\x8D\xF0\x9F\x91\xA7\xF0\x9F\x8F\xBB\xE2\x80\x8D\xF0\x9F\x91\xA6\xF0\x9F\x8F\xBB",
         true},
        {"a letter under 8 marks", "e" + repeated(kAcute, 8), true},
        {"a letter under 9 marks", "e" + repeated(kAcute, 9), false},
        {"9 marks in one grapheme across a joiner",
         "e" + repeated(kAcute, 5) + "\xE2\x80\x8D" + repeated(kAcute, 4), false},
        {"8 marks on each of many letters", repeated(("e" + repeated(kAcute, 8)).constData(), 14),
         true},
        {"marks with no letter", repeated(kAcute, 9), false},
        {"64 KB", QByteArray(65000, 'a'), false},
        {"a right-to-left run of 200", repeated(kAlef, 200), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReceiverName::fits(QString::fromUtf8(c.utf8)), c.fits);
    }
}

// A reply answers the probe when it comes within the window after it from a
// sender that was silent between probes; a sender that talks all the time
// never does, and nothing counts before one whole quiet time was watched.
TEST(ProbeAnswerWatch, Table)
{
    const QString receiver = QStringLiteral("10.0.0.5");
    const QString flooder = QStringLiteral("10.0.0.66");
    // Unsigned and 32 bits wide like the tick counter, so that differences between ticks stay
    // right across the wrap at the end of the test.
    const uint32_t window = ProbeAnswerWatch::kAnswerWindowMs;
    // isAnswer also records who talked outside the window, so each call below changes what later
    // calls return. The checks cannot be reordered or removed singly.
    ProbeAnswerWatch watch;
    // Before any probe, and in the first window: nothing is known yet.
    EXPECT_FALSE(watch.isAnswer(flooder, 100));
    // No quiet time has been watched before this first probe, so a reply within its window is not
    // accepted from anyone, not even from a silent receiver.
    watch.probeSent(1000);
    EXPECT_FALSE(watch.isAnswer(receiver, 1010));
    EXPECT_FALSE(watch.isAnswer(flooder, 1020));
    // Between probes only the flooder talks.
    EXPECT_FALSE(watch.isAnswer(flooder, 1000 + window + 1));
    EXPECT_FALSE(watch.isAnswer(flooder, 4000));
    watch.probeSent(5000);
    EXPECT_TRUE(watch.isAnswer(receiver, 5010));
    // The window includes its last tick, and an answer does not use up the sender's right to
    // another one.
    EXPECT_TRUE(watch.isAnswer(receiver, 5000 + window)) << "a second answer in the window";
    EXPECT_FALSE(watch.isAnswer(flooder, 5020));
    // Refused for being one tick late, and it also marks the receiver as a talker. That is why its
    // reply to the probe at 9000 is refused, although it comes after 10 ms.
    EXPECT_FALSE(watch.isAnswer(receiver, 5000 + window + 1)) << "past the window";
    // The receiver talked between probes: its next reply is no answer; the
    // flooder fell silent for a whole quiet time: its next one is.
    watch.probeSent(9000);
    EXPECT_FALSE(watch.isAnswer(receiver, 9010));
    // The flooder's last message, at 5020, fell inside the window of the probe at 5000 and so did
    // not count as talk in the quiet time after it.
    EXPECT_TRUE(watch.isAnswer(flooder, 9010));
    // Across the tick counter's wrap.
    watch.probeSent(0xFFFFFF00u);
    // 0x10 minus 0xFFFFFF00 is 0x110 in 32-bit arithmetic, so the reply comes 272 ms after the
    // probe. A signed or wider subtraction would give a huge or negative time and refuse it.
    EXPECT_TRUE(watch.isAnswer(receiver, 0x10));
}

// More senders between two probes than the watch keeps: no reply of the
// next window counts (a sender it could not keep may be among them).
TEST(ProbeAnswerWatch, TooManyQuietSendersCountsNothing)
{
    ProbeAnswerWatch watch;
    // Two probes before the crowd, so that one whole quiet time has been watched. Otherwise the
    // refusal at 8010 could come from the start-up rule and would prove nothing about the limit.
    watch.probeSent(0);
    watch.probeSent(4000);
    // The <= makes one sender more than the limit. Dividing by 250 gives each a different address:
    // i = 251 becomes 10.1.1.1. The results are ignored, since the calls are made for what they
    // record.
    for (int i = 0; i <= ProbeAnswerWatch::kMaxQuietSenders; ++i) {
        watch.isAnswer(QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250), 6000);
    }
    watch.probeSent(8000);
    // This sender was not in the crowd, and it is refused all the same because the record of the
    // quiet time is incomplete.
    EXPECT_FALSE(watch.isAnswer(QStringLiteral("10.0.0.5"), 8010));
    watch.probeSent(12000);
    // The reply at 8010 fell inside its window, so no one talked before the probe at 12000. The
    // overflow lasts for one probe and does not block the watch for good.
    EXPECT_TRUE(watch.isAnswer(QStringLiteral("10.0.0.5"), 12010));
}

// Hostile cuts of an announcement: every prefix decodes as the prefix alone.
TEST(MdnsMessage, ReadsOnlyTheGivenLength)
{
    const QByteArray full = mdnsDatagram(0x8400, labels({"abc@Lobby", "_raop", "_tcp", "local"}) +
                                                     kMarker + '\xC0' + "@tail");
    // Starts at 0, so it also covers cuts inside the header, where the offset 12 passed to
    // decodeName lies past the end of the data.
    for (int length = 0; length <= full.size(); ++length) {
        SCOPED_TRACE(length);
        const QByteArray cut = full.left(length);
        // As with the replies, the same bytes are decoded once with more data behind them and once
        // alone. All three readers are compared because each does its own walk or search over the
        // datagram.
        EXPECT_EQ(MdnsMessage::decodeName(full.constData(), length, 12),
                  MdnsMessage::decodeName(cut.constData(), cut.size(), 12));
        EXPECT_EQ(MdnsMessage::receiverName(full.constData(), length),
                  MdnsMessage::receiverName(cut.constData(), cut.size()));
        EXPECT_EQ(MdnsMessage::queryName(full.constData(), length),
                  MdnsMessage::queryName(cut.constData(), cut.size()));
    }
}

TEST(MdnsMessage, DecodeName)
{
    // decodeName takes an offset from the start of the datagram. Twelve zero bytes stand in for
    // the header, so the name starts where it does in a real message.
    const QByteArray name = QByteArray(12, '\0') + labels({"abc@Room", "_raop", "_tcp", "local"});
    EXPECT_EQ(MdnsMessage::decodeName(name.constData(), name.size(), 12),
              "abc@Room._raop._tcp.local");
    // Ends at the end of the datagram, without a root label.
    EXPECT_EQ(MdnsMessage::decodeName(name.constData(), name.size() - 1, 12),
              "abc@Room._raop._tcp.local");
    // A label cut short ends the name with the bytes present.
    EXPECT_EQ(MdnsMessage::decodeName(name.constData(), 12 + 1 + 8 + 1 + 3, 12), "abc@Room._ra");
    // An offset at the end or beyond it gives an empty name and must not read anything.
    EXPECT_EQ(MdnsMessage::decodeName(name.constData(), name.size(), name.size()), "");
    EXPECT_EQ(MdnsMessage::decodeName(name.constData(), name.size(), name.size() + 5), "");
}

TEST(MdnsMessage, QueryName)
{
    const QByteArray query = FakeDiscoveryReceiver::hostQuery(7, "kivrunpc", "local");
    EXPECT_EQ(MdnsMessage::queryName(query.constData(), query.size()), "kivrunpc.local");
    // Twelve bytes of header, the length byte and three letters. For a name cut within a label
    // queryName leaves a dot at the end, "kiv.", whereas decodeName gives the bytes without one.
    EXPECT_EQ(MdnsMessage::queryName(query.constData(), 12 + 1 + 3), "kiv.");
    EXPECT_EQ(MdnsMessage::queryName(query.constData(), 12), "");
    // What the client's own querier asks is read back as the same name.
    const QByteArray own = MdnsMessage::buildQuery("kivrunpc", "local");
    // The query built here asks two questions. The name read back is that of the first, which is
    // written out in full.
    EXPECT_EQ(MdnsMessage::queryName(own.constData(), own.size()), "kivrunpc.local");
}

TEST(MdnsMessage, QualifiedHostName)
{
    // A name without a dot gets ".local" added, and one with a dot inside is kept as it is. A dot
    // at the end gives an empty result, even for "pc.local.", so callers have to handle an empty
    // name.
    const struct {
        const char *name;
        const char *qualified;
    } cases[] = {
        {"kivrunpc", "kivrunpc.local"},
        {"kivrunpc.local", "kivrunpc.local"},
        {"pc.example.com", "pc.example.com"},
        {"kivrunpc.", ""},
        {"pc.local.", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MdnsMessage::qualifiedHostName(QString::fromLatin1(c.name)),
                  QString::fromLatin1(c.qualified));
    }
}

TEST(MdnsMessage, QueryBytes)
{
    // Two questions: the name in full (16 bytes) with type 1, an IPv4 address, then C0 0C, a
    // pointer to the name at offset 12, with type 0x1C, an IPv6 address. The length is given
    // because the bytes contain zeros. "\x08k" works because k is no hexadecimal digit; a host
    // name starting with a to f would be swallowed by the escape.
    const QByteArray expected("\x00\x00\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00"
                              "\x08kivrunpc\x05local\x00"
                              "\x00\x01\x00\x01"
                              "\xC0\x0C\x00\x1C\x00\x01",
                              12 + 16 + 4 + 6);
    EXPECT_EQ(MdnsMessage::buildQuery("kivrunpc", "local"), expected);
    // A label's length is one byte, so 256 letters cannot be written. The builder then returns
    // nothing instead of a query with a wrong length.
    EXPECT_TRUE(MdnsMessage::buildQuery(QString(256, 'h'), "local").isEmpty());
    // Counted in bytes: 128 two-byte characters do not fit one label.
    EXPECT_TRUE(MdnsMessage::buildQuery(QString(128, QChar(0xE9)), "local").isEmpty());
}

TEST(MdnsMessage, ResponseBytes)
{
    // Filled in by hand as fe80::1, so the 16 bytes can go unchanged into the expected record.
    Q_IPV6ADDR ipv6{};
    ipv6.c[0] = 0xFE;
    ipv6.c[1] = 0x80;
    ipv6.c[15] = 0x01;
    const QByteArray response = MdnsMessage::buildResponse(
        0x1234, "kivrunpc", "local", 4500, QHostAddress(QStringLiteral("10.0.0.2")).toIPv4Address(),
        {ipv6});
    // The id is repeated from the call, and the counts are one answer and two additional records.
    // Each record has class 0x8001, class 1 with the mDNS cache-flush bit, and the lifetime 4500,
    // which is 0x1194. The IPv4 record ends with 0A 00 00 02, 10.0.0.2. The later records point
    // back to offset 12 for the name, and the last one, type 0x2F, is NSEC with no data.
    const QByteArray expected =
        QByteArray("\x12\x34\x80\x00\x00\x00\x00\x01\x00\x00\x00\x02"
                   "\x08kivrunpc\x05local\x00"
                   "\x00\x01\x80\x01\x00\x00\x11\x94\x00\x04\x0A\x00\x00\x02"
                   "\xC0\x0C\x00\x1C\x80\x01\x00\x00\x11\x94\x00\x10",
                   12 + 16 + 14 + 12) +
        QByteArray(reinterpret_cast<const char *>(ipv6.c), 16) +
        QByteArray("\xC0\x0C\x00\x2F\x80\x01\x00\x00\x11\x94\x00\x00", 12);
    EXPECT_EQ(response, expected);

    // Without IPv6 addresses only the NSEC record follows, and the count says so.
    const QByteArray ipv4Only = MdnsMessage::buildResponse(1, "pc", "local", 10, 0x7F000001, {});
    // Byte 11 is the low byte of the additional count. It must follow the number of records really
    // written, or a reader would look for one past the end of the message.
    EXPECT_EQ(quint8(ipv4Only[11]), 1);
    // Header 12, name 10 (1 + 2 for "pc", 1 + 5 for "local", 1 for the root), IPv4 record 14 and
    // NSEC record 12, so 48 bytes.
    EXPECT_EQ(ipv4Only.size(), 12 + 10 + 14 + 12);
}

// The seed datagrams of the discovery fuzz target replayed: each file parses
// as its name says. The fuzz corpus also holds inputs that found faults, so
// only the seeds are counted.
TEST(DiscoveryCorpus, SeedsParseAsNamed)
{
    // The build has to define this macro as a string literal with the folder's path, since
    // QStringLiteral does not accept a variable.
    const QDir corpus(QStringLiteral(KIVRUN_DISCOVERY_CORPUS));
    const auto bytesOf = [&corpus](const char *file) {
        QFile seed(corpus.filePath(QString::fromLatin1(file)));
        // EXPECT is needed here because GoogleTest's ASSERT macros cannot stand in a function that
        // returns a value. For a missing file the test goes on with empty bytes, and the message
        // names the file.
        EXPECT_TRUE(seed.open(QIODevice::ReadOnly)) << file;
        return seed.readAll();
    };
    const struct {
        const char *file;
        Status status;
        const char *name;
    } replies[] = {
        {"seed-reply-seven-fields", Status::Accepted, "Room A"},
        {"seed-reply-five-fields", Status::Accepted, "Box"},
        {"seed-reply-no-key-value", Status::NoKeyValue, ""},
        {"seed-reply-empty-value", Status::Accepted, "Room A"},
        {"seed-reply-four-fields", Status::TooFewFields, ""},
        {"seed-reply-bytes-after-zero", Status::Accepted, "Room"},
        {"seed-reply-probe", Status::NotAReply, ""},
        {"seed-reply-invalid-utf8", Status::Accepted, "\xff\xfeRoom"},
        {"seed-reply-no-box-word", Status::NotAReply, ""},
        {"seed-reply-name-at-bound", Status::Accepted,
         "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"
         "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"},
        {"seed-reply-name-past-bound", Status::NameOutOfBounds, ""},
        {"seed-reply-nine-marks", Status::NameOutOfBounds, ""},
    };
    // A seed file added without a row in the table would otherwise go unchecked. The pattern takes
    // in just the seeds, so other files in the folder do not change the number.
    EXPECT_EQ(corpus.entryList({QStringLiteral("seed-reply-*")}, QDir::Files).size(),
              int(std::size(replies)));
    for (const auto &c : replies) {
        SCOPED_TRACE(c.file);
        // Hides the helper bytes() inside the loop, so that helper cannot be called here.
        const QByteArray bytes = bytesOf(c.file);
        const DiscoveryReply reply = DiscoveryReply::parse(bytes.constData(), bytes.size());
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.name, QString::fromUtf8(c.name));
    }

    using Kind = MdnsMessage::Kind;
    // kind and name are independent results. The row with flags 0x0100 is to be ignored and still
    // yields the name "Flags".
    const struct {
        const char *file;
        Kind kind;
        const char *name;
    } messages[] = {
        {"seed-mdns-announcement", Kind::Response, "Meeting Room"},
        {"seed-mdns-no-marker", Kind::Response, ""},
        {"seed-mdns-no-at-sign", Kind::Response, ""},
        {"seed-mdns-at-sign-first", Kind::Response, ""},
        {"seed-mdns-at-sign-last", Kind::Response, ""},
        {"seed-mdns-c0-label-past-end", Kind::Response, "Lobby"},
        {"seed-mdns-c0-0c-not-a-pointer", Kind::Response, ""},
        {"seed-mdns-invalid-utf8", Kind::Response, "\xff\xfeRoom"},
        {"seed-mdns-thirteen-bytes", Kind::Ignored, ""},
        {"seed-mdns-flags-0100", Kind::Ignored, "Flags"},
        {"seed-mdns-host-query", Kind::Query, ""},
        {"seed-mdns-name-at-bound", Kind::Response,
         "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"
         "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"},
        {"seed-mdns-name-past-bound", Kind::Response, ""},
        {"seed-mdns-nine-marks", Kind::Response, ""},
    };
    EXPECT_EQ(corpus.entryList({QStringLiteral("seed-mdns-*")}, QDir::Files).size(),
              int(std::size(messages)));
    for (const auto &c : messages) {
        SCOPED_TRACE(c.file);
        const QByteArray bytes = bytesOf(c.file);
        EXPECT_EQ(MdnsMessage::classify(bytes.constData(), bytes.size()), c.kind);
        // receiverName does not look at the flags. Whoever uses it has to call classify first and
        // drop what is not a response, or a name could be taken from a message that should be
        // ignored.
        EXPECT_EQ(MdnsMessage::receiverName(bytes.constData(), bytes.size()),
                  QString::fromUtf8(c.name));
    }
}
