/*
 * Checks the client side of a session control exchange: the exact RTSP request texts, the property
 * list bodies sent with them, the parsers for the replies, and the reader that cuts replies out of
 * a socket's byte stream. The parser tests call pure functions on prepared bytes, with FakePlist
 * decoding what the client builds and building what it parses. The reader tests use a real
 * loopback connection, except for one that feeds pieces straight into append() and take(). The
 * last tests assemble binary property lists byte by byte, because they need shapes such as
 * embedded NULs, shared references and loops.
 */
#include "session/sessioncontrolrequest.h"

#include "session/bplistexpansion.h"

#include "tests/support/fakesessionreceiver.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace SessionControlRequest;

// Whole requests are compared, so header order, the closing blank line and each line ending are
// pinned too. The order is not uniform: SETUP puts AspectRatio before Content-Length, while
// SET_PARAMETER puts it after. The numeric arguments of each call differ from one another, so
// swapping two of them would fail here.
TEST(SessionControlRequest, RequestTextsAreExact)
{
    EXPECT_EQ(firstSetupHeader("10.0.0.5", 0, 2, 311),
              QByteArray("SETUP rtsp://10.0.0.5 RTSP/1.0\r\nCSeq: 0\r\nUser-Agent: Ovela (Ovela "
                         "1.0)\r\nAspectRatio: 2\r\nContent-Length: 311\r\n\r\n"));
    EXPECT_EQ(secondSetupHeader("10.0.0.5", 1, 70),
              QByteArray("SETUP rtsp://10.0.0.5 RTSP/1.0\r\nCSeq: 1\r\nUser-Agent: Ovela (Ovela "
                         "1.0)\r\nContent-Length: 70\r\n\r\n"));
    EXPECT_EQ(
        optionsHeader("10.0.0.5", 12, 0, 1),
        QByteArray("OPTIONS rtsp://10.0.0.5 RTSP/1.0\r\nCSeq: 12\r\nUser-Agent: Ovela (Ovela "
                   "1.0)\r\nPPTSlideShow: 0\r\nWindowSharePause: 1\r\nContent-Length: 0\r\n\r\n"));
    EXPECT_EQ(setParameterHeader("10.0.0.5", 3, 4),
              QByteArray("SET_PARAMETER rtsp://10.0.0.5 RTSP/1.0\r\nCSeq: 3\r\nUser-Agent: Ovela "
                         "(Ovela 1.0)\r\nContent-Length: 0\r\nAspectRatio: 4\r\n\r\n"));
    EXPECT_EQ(teardownHeader("10.0.0.5", 9, 5),
              QByteArray("TEARDOWN rtsp://10.0.0.5 RTSP/1.0\r\nCSeq: 9\r\nUser-Agent: Ovela (Ovela "
                         "1.0)\r\nContent-Length: 5\r\n\r\n"));
}

TEST(SessionControlRequest, FirstSetupBodyKeysTypesAndOrder)
{
    SetupIdentity identity;
    // The name holds a non-ASCII letter and a literal %1. It must reach the body as unchanged
    // UTF-8, so building it through a chain of QString::arg() calls that treats the %1 as a
    // placeholder would break this test.
    identity.machineName = QString::fromUtf8("Büro %1");
    identity.machineIp = "192.168.1.20";
    identity.machineMac = "00:00:00:00:00:00";
    // Both flags change together. The second row expects the two screen keys between
    // window8upVersion and machine_name, and the first expects neither key to be present at all,
    // rather than present and false.
    struct Case {
        bool extend;
        bool dual;
        QStringList keys;
    } cases[] = {
        {false,
         false,
         {"type", "windowStream", "window8upVersion", "machine_name", "machine_ip",
          "machine_mac_address", "showKeyboardMenu", "allkeyboard"}},
        {true,
         true,
         {"type", "windowStream", "window8upVersion", "extend_screen", "dualscreen", "machine_name",
          "machine_ip", "machine_mac_address", "showKeyboardMenu", "allkeyboard"}},
    };
    for (const Case &c : cases) {
        identity.extendScreen = c.extend;
        identity.dualScreen = c.dual;
        const QVariantMap root = FakePlist::decode(firstSetupBody(identity)).toMap();
        const QVariantList streams = root.value("streams").toList();
        // This has to be an ASSERT: at(0) on an empty list would abort the whole test program
        // instead of failing one test.
        ASSERT_EQ(streams.size(), 1);
        const QVariantMap s = streams.at(0).toMap();
        // A QVariantMap sorts its keys and so loses the order in the body; the decoder's "__order"
        // entry is what makes that order testable.
        EXPECT_EQ(s.value("__order").toStringList(), c.keys);
        // The stored type is checked apart from the value, because toULongLong() would also
        // convert a numeric string and hide a change of type.
        EXPECT_EQ(s.value("type").userType(), QMetaType::ULongLong);
        EXPECT_EQ(s.value("type").toULongLong(), 110u);
        EXPECT_EQ(s.value("windowStream").userType(), QMetaType::Bool);
        EXPECT_EQ(s.value("machine_name").userType(), QMetaType::QByteArray);
        EXPECT_EQ(s.value("machine_name").toByteArray(), identity.machineName.toUtf8());
        EXPECT_EQ(s.value("machine_ip").toByteArray(), QByteArray("192.168.1.20"));
        if (c.dual) {
            EXPECT_EQ(s.value("dualscreen").userType(), QMetaType::ULongLong);
            EXPECT_EQ(s.value("extend_screen").userType(), QMetaType::Bool);
        }
    }
    // value(0) gives an invalid QVariant when the list is empty, so a missing stream shows up as
    // failed expectations below and not as an abort.
    const QVariantMap second =
        FakePlist::decode(secondSetupBody()).toMap().value("streams").toList().value(0).toMap();
    EXPECT_EQ(second.value("__order").toStringList(), (QStringList{"type", "audioFormat"}));
    EXPECT_EQ(second.value("type").toULongLong(), 96u);
    EXPECT_EQ(second.value("audioFormat").toULongLong(), 16777216u);
}

TEST(SessionControlRequest, SetupReplyTable)
{
    // A complete reply with its numbers written as strings. The rows below change one entry of it
    // at a time, so a failing row points at a single key.
    const QMap<QString, QString> full{{"casting_win_width", "1280"},
                                      {"casting_win_height", "720"},
                                      {"Framerate", "30"},
                                      {"feature", "1"}};
    // insert() replaces the value of a key that is present and adds one that is not, so the same
    // helper serves for "casting_win_width" and for "format", which the full map lacks.
    auto with = [&](const QString &key, const QString &value) {
        QMap<QString, QString> m = full;
        m.insert(key, value);
        return m;
    };
    auto without = [&](const QString &key) {
        QMap<QString, QString> m = full;
        m.remove(key);
        return m;
    };
    // Sizes and rates past the limits are pulled back, not rejected: a width of 100000 becomes
    // 8192 and a frame rate of 1000 becomes 240. One missing required key, by contrast, drops the
    // whole parameter set. The format match is case sensitive, so "video:H265" does not select
    // HEVC.
    struct Case {
        const char *name;
        QByteArray body;
        bool hasParams;
        int width, height, frameRate;
        bool hevc;
    } cases[] = {
        {"full", FakePlist::setupReply(full), true, 1280, 720, 30, false},
        {"hevc", FakePlist::setupReply(with("format", "video:h265")), true, 1280, 720, 30, true},
        {"case differs", FakePlist::setupReply(with("format", "video:H265")), true, 1280, 720, 30,
         false},
        {"missing key", FakePlist::setupReply(without("Framerate")), false, 0, 0, 0, false},
        {"bounded", FakePlist::setupReply(with("casting_win_width", "100000")), true, 8192, 720, 30,
         false},
        {"frame rate capped", FakePlist::setupReply(with("Framerate", "1000")), true, 1280, 720,
         240, false},
        {"empty", QByteArray(), false, 0, 0, 0, false},
        {"garbage", QByteArray("bplist00garbage"), false, 0, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SetupReply r = parseSetupReply(c.body);
        EXPECT_EQ(r.hasParams, c.hasParams);
        // The zeros in rows without parameters are fillers; the fields of such a reply are not
        // compared.
        if (c.hasParams) {
            EXPECT_EQ(r.width, c.width);
            EXPECT_EQ(r.height, c.height);
            EXPECT_EQ(r.frameRate, c.frameRate);
            EXPECT_EQ(r.useHevc, c.hevc);
        }
    }
}

TEST(SessionControlRequest, PortsReplyTable)
{
    // A port outside the 16-bit range is turned into 0 and not truncated: 70000 gives 0, where a
    // cast to 16 bits would give 4464. For the mouse port, 65535 is the last value accepted, and
    // 65536 also clears hasMousePort. All four fields are compared in each row, even for an empty
    // body.
    struct Case {
        QByteArray body;
        int data, control;
        bool hasMouse;
        int mouse;
    } cases[] = {
        {FakePlist::portsReply(6000, 6001, 6002), 6000, 6001, true, 6002},
        {FakePlist::portsReply(6000, -1, -1), 6000, 0, false, 0},
        {FakePlist::portsReply(70000, 0, 65536), 0, 0, false, 0},
        {FakePlist::portsReply(-1, -1, 65535), 0, 0, true, 65535},
        {QByteArray(), 0, 0, false, 0},
    };
    for (const Case &c : cases) {
        const PortsReply r = parsePortsReply(c.body);
        EXPECT_EQ(r.dataPort, c.data);
        EXPECT_EQ(r.controlPort, c.control);
        EXPECT_EQ(r.hasMousePort, c.hasMouse);
        EXPECT_EQ(r.mousePort, c.mouse);
    }
}

TEST(SessionControlRequest, OptionsReplyTable)
{
    // Builds a reply around the JSON. With the default of -1 the declared length is the real one;
    // passing 0 declares an empty body while the JSON still follows, which the "zero length" row
    // uses to show that the header decides and not the bytes present.
    auto reply = [](const QByteArray &json, int declared = -1) {
        return "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: " +
               QByteArray::number(declared < 0 ? json.size() : declared) + "\r\n\r\n" + json;
    };
    // Numbers may come bare or quoted. A frame rate of "0" is read as 20, while one of 500 is cut
    // to 240 and a bitrate of 900000000 to 200000000. An absent bitrate gives 0 and does not
    // invalidate the reply, whereas an absent Framerate does. Height has no column, so this table
    // does not check it.
    struct Case {
        const char *name;
        QByteArray text;
        bool hasParams;
        int width, frameRate, feature, bitrate;
        bool hasIdr;
    } cases[] = {
        {"numbers",
         reply(
             R"({"casting_win_width":1280,"casting_win_height":720,"Framerate":30,"feature":1,"bitrate":4000000,"idr_req":1})"),
         true, 1280, 30, 1, 4000000, true},
        {"strings",
         reply(
             R"({"casting_win_width":"1920","casting_win_height":"1080","Framerate":"0","feature":"1"})"),
         true, 1920, 20, 1, 0, false},
        {"bounded",
         reply(
             R"({"casting_win_width":9999,"casting_win_height":720,"Framerate":500,"feature":1,"bitrate":900000000})"),
         true, 8192, 240, 1, 200000000, false},
        {"missing key", reply(R"({"casting_win_width":1280,"casting_win_height":720,"feature":1})"),
         false, 0, 0, 0, 0, false},
        {"zero length",
         reply(R"({"casting_win_width":1,"casting_win_height":1,"Framerate":1,"feature":1})", 0),
         false, 0, 0, 0, 0, false},
        {"broken json", reply("{\"casting_win_width\":"), false, 0, 0, 0, 0, false},
        {"array", reply("[1,2]"), false, 0, 0, 0, 0, false},
        {"no blank line", QByteArray("RTSP/1.0 200 OK\r\nContent-Length: 5\r\n"), false, 0, 0, 0, 0,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const OptionsReply r = parseOptionsReply(c.text);
        EXPECT_EQ(r.hasParams, c.hasParams);
        if (c.hasParams) {
            EXPECT_EQ(r.width, c.width);
            EXPECT_EQ(r.frameRate, c.frameRate);
            EXPECT_EQ(r.feature, c.feature);
            EXPECT_EQ(r.bitrate, c.bitrate);
            EXPECT_EQ(r.hasIdrRequest, c.hasIdr);
        }
    }
}

namespace
{

// Both ends of one loopback connection, held in the test's own thread: the reader under test gets
// client, and send() writes through peer. The server owns the peer socket as its child, so it must
// not be deleted here. open() has to succeed before send() is used, since peer is null until then.
struct ReplyPeer {
    QTcpServer server;
    QTcpSocket client;
    QTcpSocket *peer = nullptr;
    bool open()
    {
        // Port 0 lets the system choose a free port, which serverPort() then reports to the
        // client.
        if (!server.listen(QHostAddress("127.0.0.121"), 0)) {
            return false;
        }
        client.connectToHost(QHostAddress("127.0.0.121"), server.serverPort());
        // No event loop runs in these tests, so each step must be waited for explicitly. Waiting
        // for the client first does not deadlock, because the system completes the connection from
        // the listen queue before the server accepts it.
        if (!client.waitForConnected(3000) || !server.waitForNewConnection(3000)) {
            return false;
        }
        peer = server.nextPendingConnection();
        return peer != nullptr;
    }
    void send(const QByteArray &bytes)
    {
        peer->write(bytes);
        // write() only queues the bytes, and without an event loop nothing would push them out.
        // The wait can end once some bytes have gone, so a very large message may still be partly
        // queued on return.
        peer->waitForBytesWritten(1000);
    }
};

// Writes the second half of a reply from another thread after a delay.
class LateWriter : public QThread
{
public:
    // Takes the raw descriptor because a QTcpSocket must not be used from a thread other than its
    // own, and the test's thread is blocked in read() at that moment. The descriptor is only
    // borrowed: the socket has to stay open until wait() returns. wait() must also come before
    // destruction, as destroying a running QThread is fatal.
    LateWriter(qintptr descriptor, QByteArray bytes, int delayMs)
        : m_descriptor(descriptor), m_bytes(std::move(bytes)), m_delayMs(delayMs)
    {
    }
    void run() override
    {
        msleep(m_delayMs);
        ::write(int(m_descriptor), m_bytes.constData(), size_t(m_bytes.size()));
    }

private:
    qintptr m_descriptor;
    QByteArray m_bytes;
    int m_delayMs;
};

} // namespace

TEST(SessionReplyReader, CompletesASplitReplyAndSkipsStaleOnes)
{
    // One connection and one reader serve all the steps below, so each step also checks that the
    // previous one left nothing behind that could be taken for the next reply.
    ReplyPeer pair;
    ASSERT_TRUE(pair.open());
    SessionReplyReader reader;

    // Stale bytes before the request are dropped.
    pair.send("RTSP/1.0 200 OK\r\nCSeq: 0\r\n\r\n");
    // Moves the bytes into the client's buffer first; without it the drain could run before they
    // arrive and find nothing.
    pair.client.waitForReadyRead(1000);
    EXPECT_GT(reader.drainStale(&pair.client), 0);

    const QByteArray body(300, 'b');
    const QByteArray text = "RTSP/1.0 200 OK\r\nCSeq: 5\r\nContent-Length: 300\r\n\r\n" + body;
    // The head is 49 bytes long, so a cut at 40 falls right after the word "Content-Length",
    // before its colon and value. The reader must hold a partial header line until the other 9
    // head bytes and the 300 body bytes arrive.
    pair.send(text.left(40));
    LateWriter late(pair.peer->socketDescriptor(), text.mid(40), 50);
    late.start();
    SessionReplyReader::Reply r = reader.read(&pair.client, 2000, 5);
    late.wait();
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.body, body);

    // A framed reply whose body stalls far longer than the quiet spell that
    // ends an unframed one is still completed.
    const QByteArray framed = "RTSP/1.0 200 OK\r\nCSeq: 4\r\nContent-Length: 300\r\n\r\n" + body;
    // The message has 349 bytes, so this sends the complete head and 200 bytes of the body. The
    // declared length is then the only sign that 100 more are due.
    pair.send(framed.left(framed.size() - 100));
    LateWriter stalled(pair.peer->socketDescriptor(), framed.right(100), 400);
    stalled.start();
    r = reader.read(&pair.client, 5000, 4);
    stalled.wait();
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.body, body);

    // A late reply with another CSeq is skipped; the right one is taken.
    pair.send("RTSP/1.0 200 OK\r\nCSeq: 3\r\nContent-Length: 2\r\n\r\nxx"
              "RTSP/1.0 200 OK\r\nCSeq: 6\r\nContent-Length: 2\r\n\r\nyy");
    // Both replies arrive in one send, so the reader has to use the first one's Content-Length to
    // step over "xx" and find where the second begins.
    r = reader.read(&pair.client, 1000, 6);
    EXPECT_EQ(r.body, QByteArray("yy"));

    // A reply without CSeq is taken as it is.
    pair.send("RTSP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nz");
    r = reader.read(&pair.client, 1000, 99);
    EXPECT_EQ(r.body, QByteArray("z"));

    // A body above 4096 bytes is refused.
    pair.send("RTSP/1.0 200 OK\r\nCSeq: 7\r\nContent-Length: 5000\r\n\r\n" + QByteArray(5000, 'L'));
    r = reader.read(&pair.client, 2000, 7);
    EXPECT_TRUE(r.received);
    EXPECT_TRUE(r.body.isEmpty());

    // Nothing at all: not received after the deadline.
    r = reader.read(&pair.client, 200, 8);
    EXPECT_FALSE(r.received);

    // An incomplete head still counts as received at the deadline.
    pair.send("RTSP/1.0 200");
    r = reader.read(&pair.client, 1000, 9);
    EXPECT_TRUE(r.received);
    EXPECT_FALSE(r.complete);
}

// Past 16000 bytes a message, or 4096 a body, a reply is refused as soon as
// the head declares it or the bytes show it: nothing of it is applied.
TEST(SessionReplyReader, RepliesPastTheirCapsAreRefusedAtOnce)
{
    // This body would parse into valid parameters if it were let through, which gives the
    // hasParams check below its force in the row that uses it.
    const QByteArray options = "{\"casting_win_width\":640,\"casting_win_height\":480,"
                               "\"Framerate\":30,\"feature\":1}";
    // 2147483647 is the largest 32-bit int, so adding even the head's length to it in an int would
    // overflow. The 20-digit length does not fit 64 bits and must not pass for a missing or zero
    // one; only 100 bytes follow it, so the refusal has to come from the header alone. The last
    // row declares no length and passes the 16000-byte cap through its 20000 bytes of unfinished
    // head.
    const struct {
        const char *name;
        QByteArray head;
        int followingBytes;
    } cases[] = {
        {"length at the int limit",
         "RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: 2147483647\r\n\r\n", 1 << 20},
        {"length beyond 64 bits",
         "RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: 99999999999999999999\r\n\r\n", 100},
        {"OPTIONS body of 20 MB",
         "RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: 20000000\r\n\r\n" + options, 100000},
        {"head without end", "RTSP/1.0 200 OK\r\nCSeq: 1\r\n", 20000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReplyPeer pair;
        ASSERT_TRUE(pair.open());
        SessionReplyReader reader;
        pair.send(c.head + QByteArray(c.followingBytes, ' '));
        QElapsedTimer clock;
        clock.start();
        const SessionReplyReader::Reply r = reader.read(&pair.client, 3000, 1);
        // The limit lies below the 3000 ms given to read(), so a reader that merely waited for its
        // deadline would fail.
        EXPECT_LT(clock.elapsed(), 2000);
        EXPECT_TRUE(r.received);
        EXPECT_TRUE(r.refused);
        EXPECT_TRUE(r.body.isEmpty());
        EXPECT_FALSE(parseOptionsReply(r.raw).hasParams);
        // Holds even for the row that sends a megabyte: the reader must not pile up the bytes of a
        // reply it has refused.
        EXPECT_LE(reader.buffered(), SessionReplyReader::kMaxMessageBytes);
    }
}

// take() gives the same replies whichever way the bytes are cut.
TEST(SessionReplyReader, RepliesAreTheSameHoweverTheBytesAreCut)
{
    const QByteArray stream = "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: 4\r\n\r\nbody"
                              "RTSP/1.0 200 OK\r\nCSeq: 3\r\n\r\n"
                              "RTSP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok";
    // Each call starts with a fresh reader and, after each piece, takes replies until no whole one
    // is left. An expected CSeq of -1 lets replies with different numbers, or none, through. The
    // '|' keeps head and body apart, so a byte moving from one to the other would show.
    auto replies = [](const QList<QByteArray> &pieces) {
        SessionReplyReader reader;
        QList<QByteArray> out;
        for (const QByteArray &piece : pieces) {
            reader.append(piece);
            SessionReplyReader::Reply r;
            while (reader.take(-1, false, &r) == SessionReplyReader::Step::Reply) {
                out << r.head + '|' + r.body;
            }
        }
        return out;
    };
    // The uncut stream is the reference. Its size is asserted first, since otherwise a reader that
    // found no replies at all would compare equal at each cut.
    const QList<QByteArray> whole = replies({stream});
    ASSERT_EQ(whole.size(), 3);
    // Starting at 1 and stopping before the size keeps both pieces non-empty, and the cuts in
    // between also fall inside the blank line that ends a head and inside the bodies.
    for (int cut = 1; cut < stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(replies({stream.left(cut), stream.mid(cut)}), whole);
    }
}

namespace
{

// A binary property list from raw objects (reference and offset size 1 or
// 2), root object 0.
QByteArray binaryPlist(const QList<QByteArray> &objects, int refSize = 1)
{
    // The layout is the 8-byte magic, the objects, a table of their offsets and a 32-byte trailer,
    // so the first object sits at offset 8. Offsets are written as two big-endian bytes and the
    // object count as one, which limits a list to 255 objects and to offsets below 65536. refSize
    // is only recorded in the trailer; references inside the objects must already have that width.
    QByteArray out = "bplist00";
    QList<int> offsets;
    for (const QByteArray &object : objects) {
        offsets << out.size();
        out += object;
    }
    const int tableAt = out.size();
    for (int offset : offsets) {
        out += char(offset >> 8);
        out += char(offset & 0xFF);
    }
    // The zero fill matters: the bytes left untouched include the root object's index, which makes
    // object 0 the root, and the high bytes of the big-endian count and table offset.
    QByteArray trailer(32, '\0');
    trailer[6] = 2; // offset size
    trailer[7] = char(refSize);
    trailer[15] = char(objects.size());
    trailer[30] = char(tableAt >> 8);
    trailer[31] = char(tableAt & 0xFF);
    return out + trailer;
}

QByteArray asciiString(const QByteArray &text)
{
    // The low four bits hold the length, so "720" starts with 0x53. The value 15 there means that
    // a separate length object follows, which is why the longer key names are spelled out with
    // 0x5F by the tests.
    return char(0x50 | text.size()) + text; // shorter than 15 bytes
}

} // namespace

QByteArray utf16String(const QByteArray &latin1)
{
    // The marker counts characters, not bytes: 11 characters give 0x6B followed by 22 bytes. A
    // zero before each byte makes it big-endian UTF-16, and since the loop goes by size, a NUL in
    // the input is kept.
    QByteArray out(1, char(0x60 | latin1.size())); // shorter than 15 characters
    for (char c : latin1) {
        out += '\0';
        out += c;
    }
    return out;
}

// A plist string holding a NUL is text that is no number, and not the HEVC
// format; the reader never aborts on it (libplist's string getter would).
// libplist itself reads an ASCII string only up to its NUL; a UTF-16 one
// keeps it.
TEST(SessionControlRequest, SetupReplyStringsWithNulBytes)
{
    const QByteArray crash = QByteArray::fromHex(
        "62706c6973743030d101025f101163617374696e675f77696e5f77696474686400e900310000003208"
        "0b1f0000000000000101000000000000000300000000000000000000000000000028");
    EXPECT_FALSE(parseSetupReply(crash).hasParams);

    // dict { width: "1\02", height: "720", Framerate: "30", feature: "1",
    //        format: "video:h265\0" }
    const QList<QByteArray> objects = {
        QByteArray("\xD5\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A", 11),
        char(0x5F) + QByteArray("\x10\x11", 2) + "casting_win_width",
        char(0x5F) + QByteArray("\x10\x12", 2) + "casting_win_height",
        asciiString("Framerate"),
        asciiString("feature"),
        asciiString("format"),
        utf16String(QByteArray("1\0"
                               "2",
                               3)),
        asciiString("720"),
        asciiString("30"),
        asciiString("1"),
        utf16String(QByteArray("video:h265\0", 11)),
    };
    // The root's 0xD5 means five entries: references 1 to 5 are the keys and 6 to 10 the values,
    // so the order of the list above matters. The explicit lengths keep the NULs in the byte
    // arrays, and the first literal is split because "\02" would be read as a single octal escape.
    const SetupReply reply = parseSetupReply(binaryPlist(objects));
    EXPECT_TRUE(reply.hasParams);
    // A reader that stopped at the NUL would give 1 here. The key is present, so the reply still
    // counts as having parameters.
    EXPECT_EQ(reply.width, 0);
    EXPECT_EQ(reply.height, 720);
    EXPECT_TRUE(reply.hasFormat);
    // Cut at its NUL, the format would equal "video:h265" and select HEVC, so the comparison has
    // to cover the full length.
    EXPECT_FALSE(reply.useHevc);
}

// Each shared reference is a copy once read: a plist whose arrays each refer
// twice to the next is refused before reading; plain sharing stays allowed.
TEST(SessionControlRequest, PlistExpansionIsBoundedBeforeReading)
{
    using BinaryPlistExpansion::expandedObjectCount;
    QList<QByteArray> chain;
    const int levels = 40;
    for (int i = 0; i < levels; ++i) {
        // 0xA2 is an array of two references, both to the next object. Forty levels double the
        // count each time and would end in 2^40 copies of the final integer, about a million
        // million, although the file takes only 244 bytes.
        chain << QByteArray("\xA2", 1) + char(i + 1) + char(i + 1);
    }
    chain << QByteArray("\x10\x00", 2);
    const QByteArray bomb = binaryPlist(chain);
    EXPECT_LT(bomb.size(), 250);
    EXPECT_EQ(expandedObjectCount(bomb), -1);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(parseSetupReply(bomb).hasParams);
    EXPECT_FALSE(parsePortsReply(bomb).dataPort != 0);
    // The time limit shows that both parsers turn the plist down before expanding it, not after
    // trying.
    EXPECT_LT(clock.elapsed(), 1000);

    // Four keys sharing one value "1": 1 dict + 4 keys + 4 copies of the value.
    const QList<QByteArray> shared = {
        QByteArray("\xD4\x01\x02\x03\x04\x05\x05\x05\x05", 9),
        char(0x5F) + QByteArray("\x10\x11", 2) + "casting_win_width",
        char(0x5F) + QByteArray("\x10\x12", 2) + "casting_win_height",
        asciiString("Framerate"),
        asciiString("feature"),
        asciiString("1"),
    };
    // The file stores only six objects; the count is higher because the value is counted once for
    // each reference to it.
    EXPECT_EQ(expandedObjectCount(binaryPlist(shared)), 9);
    const SetupReply reply = parseSetupReply(binaryPlist(shared));
    EXPECT_TRUE(reply.hasParams);
    EXPECT_EQ(reply.width, 1);

    // What this client sends is well within the bound; a loop is refused.
    EXPECT_GT(expandedObjectCount(firstSetupBody(SetupIdentity())), 10);
    // A one-element array whose single reference is 0, which is the array itself, so following it
    // would never end.
    EXPECT_EQ(expandedObjectCount(binaryPlist({QByteArray("\xA1\x00", 2)})), -1);
    // The magic is right, but 15 bytes cannot hold the 32-byte trailer.
    EXPECT_EQ(expandedObjectCount(QByteArray("bplist00garbage")), -1);
}
