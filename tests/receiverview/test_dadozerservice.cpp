/*
 * Checks an RTSP service at two levels. The ServiceTest cases hand parsed requests straight to one
 * open connection and inspect the response, while the ServiceSockets cases start the service and
 * talk to its session and stream ports over loopback TCP. In both, the service reports through
 * callbacks that append to global lists under one lock, and the tests read those lists back,
 * waiting where an entry may arrive later. The lists outlive a single test, so the fixture empties
 * them before it creates its service.
 */
#include "core/tickclock.h"
#include "receiverview/airplay/airplay_raopservice.h"
#include "receiverview/airplay/refusedpeerlog.h"
#include "receiverview/airplay/rtpaudioreceiver.h"
#include "receiverview/airplay/rtsprequest.h"
#include "receiverview/airplay/rtspresponse.h"
#include "receiverview/airplay/setupplist.h"
#include "tests/support/capturedlog.h"
#include "tests/support/testhub.h"
#include "tests/support/testlocales.h"
#include "tests/support/waituntil.h"

#include <QByteArray>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QTcpSocket>

#include <plist/plist.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Guards both lists below, which the service's callbacks fill while the test's thread reads them.
QMutex s_lock;
std::vector<std::string> s_events;
// Flat pairs of length and type, so two entries stand for one packet: a size of 4 means two
// packets have arrived.
std::vector<int> s_packets;

void record(const std::string &event)
{
    QMutexLocker lock(&s_lock);
    s_events.push_back(event);
}

// Returns a copy, so an assertion can compare or print the list without holding the lock against
// the callbacks.
std::vector<std::string> events()
{
    QMutexLocker lock(&s_lock);
    return s_events;
}

// The lambdas capture nothing and reach their results through the file's globals. Callbacks that
// would only add noise to the expected lists (options_notify, audio_init, audio_data) record
// nothing.
DadOzerCallbacks recordingCallbacks()
{
    DadOzerCallbacks c = {};
    c.video_setup = [](const char *ip) { record(std::string("video_setup ") + ip); };
    c.video_close = [](const char *ip) { record(std::string("video_close ") + ip); };
    c.teardown_notify = [](void *, const char *ip) { record(std::string("teardown ") + ip); };
    c.options_notify = [](const char *) {};
    c.video_data = [](const char *, const char *, int length, int16_t type) {
        QMutexLocker lock(&s_lock);
        s_packets.push_back(length);
        s_packets.push_back(type);
    };
    // The handle is null, yet the later audio callbacks are still expected to come; they ignore
    // the handle they are given.
    c.audio_init = [](void *, int, int, int) -> void * { return nullptr; };
    c.audio_data = [](void *, void *, const char *, const char *, int, int) {};
    c.audio_destroy = [](void *, void *) { record("audio_destroy"); };
    c.audio_flush = [](void *, void *) { record("audio_flush"); };
    c.audio_set_volume = [](void *, void *, float volume) {
        // Tenths as an integer keep the text exact: -20.5 becomes "volume -205", and a value cut
        // at the decimal point would show up as "volume -200".
        record("volume " + std::to_string(int(volume * 10)));
    };
    return c;
}

// Builds the binary plist {"streams": [{"type": type, "audioFormat": audioFormat}]}, leaving out
// audioFormat when none is given, so that a test can also see the service's choice without it.
QByteArray streamBody(uint64_t type, std::optional<uint64_t> audioFormat = std::nullopt)
{
    plist_t stream = plist_new_dict();
    plist_dict_set_item(stream, "type", plist_new_uint(type));
    if (audioFormat) {
        plist_dict_set_item(stream, "audioFormat", plist_new_uint(*audioFormat));
    }
    plist_t streams = plist_new_array();
    // The array takes ownership of the stream, and the root takes the array below, so freeing the
    // root at the end frees the whole tree.
    plist_array_append_item(streams, stream);
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "streams", streams);
    char *bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bin, &length);
    // Copies the bytes, because the buffer from libplist is released on the next line.
    QByteArray out(bin, int(length));
    plist_to_bin_free(bin);
    plist_free(root);
    return out;
}

// The head must end with the line break of its last header and without the blank line, which is
// added here. A body brings its own Content-Length, so "echo me" adds "Content-Length: 7"; an
// empty body adds no such header.
QByteArray request(const QByteArray &head, const QByteArray &body = QByteArray())
{
    QByteArray text = head;
    if (!body.isEmpty()) {
        text += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    return text + "\r\n" + body;
}

struct Reply {
    QByteArray text;
    bool disconnect = false;
    // Set when the service gave no response object at all, which an empty text alone would not
    // tell apart.
    bool none = false;
    // Including the line break pins the end of the line: "CSeq: 0" does not match "CSeq: 01".
    bool has(const QByteArray &line) const { return text.contains(line + "\r\n"); }
    // Skips the four characters of the first blank line, so the reply must contain one.
    QByteArray body() const { return text.mid(text.indexOf("\r\n\r\n") + 4); }
};

// One service with one connection, opened directly from raw address bytes. dadozer_start is not
// called; requests reach the connection through send() instead of a socket.
class ServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestHub::installServiceKey();
        {
            QMutexLocker lock(&s_lock);
            s_events.clear();
            s_packets.clear();
        }
        DadOzerEndpoints endpoints;
        endpoints.listenAddress = "127.0.0.1";
        endpoints.sessionPort = 0;
        endpoints.streamPort = 0;
        // No peer check is passed here; the socket tests pass onlySeven in this place.
        m_service = dadozer_create(nullptr, recordingCallbacks(), nullptr, endpoints);
        const unsigned char local[4] = {127, 0, 0, 1};
        const unsigned char remote[4] = {127, 0, 0, 7};
        m_connection = dadozer_connection_open(m_service, local, 4, remote, 4);
        ASSERT_NE(m_connection, nullptr);
    }
    void TearDown() override
    {
        // The connection belongs to the service, so it is closed while the service still exists.
        dadozer_connection_close(m_connection);
        dadozer_destroy(m_service);
    }
    // Feeds the whole request to the parser in one piece, passes it to the connection and copies
    // what the test needs out of the response before both objects are freed on return.
    Reply send(const QByteArray &bytes)
    {
        RtspRequestPtr parsed(rtsp_request_create());
        rtsp_request_add_data(parsed.get(), bytes.constData(), bytes.size());
        EXPECT_TRUE(rtsp_request_is_complete(parsed.get())) << bytes.constData();
        RtspResponsePtr response(dadozer_connection_request(m_connection, parsed.get()));
        Reply reply;
        if (!response) {
            reply.none = true;
            return reply;
        }
        int length = 0;
        const char *text = rtsp_response_get_data(response.get(), &length);
        // Uses the given length because a SETUP reply carries a binary plist, which may contain
        // zero bytes.
        reply.text = QByteArray(text, length);
        reply.disconnect = rtsp_response_get_disconnect(response.get());
        return reply;
    }
    DadOzerService *m_service = nullptr;
    RtspConnection *m_connection = nullptr;
};
} // namespace

// The requests share one connection and one event list, so their order matters: the later checks
// of events() include what the earlier SETUP recorded.
TEST_F(ServiceTest, RequestTable)
{
    // Without CSeq: no response at all. "CSeq: 0" counts.
    EXPECT_TRUE(send(request("OPTIONS * RTSP/1.0\r\n")).none);
    Reply r = send(request("OPTIONS * RTSP/1.0\r\nCSeq: 0\r\n"));
    EXPECT_TRUE(r.has("RTSP/1.0 200 OK"));
    EXPECT_TRUE(r.has("CSeq: 0"));
    EXPECT_TRUE(r.has("Apple-Jack-Status: connected; type=analog"));
    EXPECT_TRUE(r.has("Public: ANNOUNCE, SETUP, RECORD, PAUSE, FLUSH, TEARDOWN, OPTIONS, "
                      "GET_PARAMETER, SET_PARAMETER"));

    r = send(
        request("OPTIONS * RTSP/1.0\r\nCSeq: 1\r\nApple-Challenge: AAAAAAAAAAAAAAAAAAAAAA\r\n"));
    EXPECT_TRUE(r.text.contains("Apple-Response: "));
    EXPECT_GT(r.text.indexOf("Apple-Response: ") + 300, 0);
    // A challenge changes the OPTIONS reply: it carries the Apple-Response header and leaves out
    // the Public list seen above.
    EXPECT_FALSE(r.text.contains("Public"));

    // A SETUP without a body opens no stream, so no session is announced.
    r = send(request("SETUP rtsp://x/1 RTSP/1.0\r\nCSeq: 2\r\n"));
    EXPECT_FALSE(r.text.contains("Session"));

    r = send(request("SETUP rtsp://x/1 RTSP/1.0\r\nCSeq: 3\r\n", streamBody(110)));
    EXPECT_TRUE(r.has("Session: ABEFCDCE"));
    const QByteArray body = r.body();
    SetupPlist::Stream reply = SetupPlist::readFirstStream(body.constData(), body.size());
    EXPECT_EQ(reply.type, 110u);
    // The client is told to send the video to the service's one stream port, not to a port made
    // for this connection.
    EXPECT_EQ(reply.dataPort, dadozer_stream_port(m_service));
    EXPECT_EQ(events(), std::vector<std::string>{"video_setup 127.0.0.7"});

    r = send(request("RECORD rtsp://x/1 RTSP/1.0\r\nCSeq: 4\r\n"));
    EXPECT_TRUE(r.has("Audio-Latency: 3750"));
    r = send(request("GET_PARAMETER rtsp://x/1 RTSP/1.0\r\nCSeq: 5\r\n"));
    EXPECT_TRUE(r.has("Content-Type: text/parameters"));
    // "Volume 1.000000" is 6 letters, a space and 8 characters of number, 15 in all.
    EXPECT_TRUE(r.has("Content-Length: 15"));
    EXPECT_EQ(r.body(), QByteArray("Volume 1.000000"));
    r = send(request("POST /auth-setup RTSP/1.0\r\nCSeq: 6\r\n", "echo me"));
    EXPECT_EQ(r.body(), QByteArray("echo me"));
    // Without an audio receiver: no effect, still 200.
    r = send(request("SET_PARAMETER rtsp://x/1 RTSP/1.0\r\nCSeq: 7\r\nContent-Type: "
                     "text/parameters\r\n",
                     "volume: -3.0"));
    EXPECT_TRUE(r.has("RTSP/1.0 200 OK"));

    r = send(request("TEARDOWN rtsp://x/1 RTSP/1.0\r\nCSeq: 8\r\n", streamBody(110)));
    EXPECT_TRUE(r.has("Connection: close"));
    EXPECT_TRUE(r.disconnect);
    // The connection object still takes requests after asking for a disconnect, since here no
    // socket acts on that flag. The events are compared after both TEARDOWNs, so the check fixes
    // their order but not which request caused which.
    r = send(request("TEARDOWN rtsp://x/1 RTSP/1.0\r\nCSeq: 9\r\n", streamBody(119)));
    EXPECT_EQ(events(), (std::vector<std::string>{"video_setup 127.0.0.7", "video_close 127.0.0.7",
                                                  "teardown 127.0.0.7"}));
}

TEST_F(ServiceTest, AudioSetupVolumeAndFlush)
{
    // An audioFormat of 4096 has to select PCM; the second SETUP further down gives no format and
    // has to get AAC.
    Reply r = send(request("SETUP rtsp://x/1 RTSP/1.0\r\nCSeq: 1\r\n", streamBody(96, 4096)));
    const QByteArray body = r.body();
    const SetupPlist::Stream reply = SetupPlist::readFirstStream(body.constData(), body.size());
    RtpAudioReceiver *first = dadozer_connection_audio(m_connection);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->selector(), AudioCodecPcm);
    EXPECT_EQ(reply.type, 96u);
    EXPECT_EQ(reply.dataPort, first->dataPort());
    EXPECT_EQ(reply.controlPort, first->controlPort());
    // Rules out that the port comparison above passed merely because both sides were 0.
    EXPECT_NE(reply.dataPort, 0u);

    // One value above the range, one below it and one inside: 10.5 is recorded as 0, -200 as -144
    // (written -1440 in tenths) and -20 unchanged as -200.
    for (const char *volume : {"10.5", "-200", "-20"}) {
        send(request("SET_PARAMETER rtsp://x/1 RTSP/1.0\r\nCSeq: 2\r\nContent-Type: "
                     "text/parameters\r\n",
                     QByteArray("volume: ") + volume));
        const size_t before = events().size();
        ASSERT_TRUE(waitUntil([before] { return events().size() > before; }));
    }
    {
        // A point, where the person's numbers have a decimal comma.
        KIVRUN_USE_C_LOCALE(german, LC_NUMERIC, "de_DE.UTF-8");
        send(request("SET_PARAMETER rtsp://x/1 RTSP/1.0\r\nCSeq: 2\r\nContent-Type: "
                     "text/parameters\r\n",
                     "volume: -20.5"));
        // The fourth event, after three from the loop. Waiting inside the block keeps the German
        // locale in force until the volume has been handled; a parser that followed it would stop
        // at the point and yield -200 instead of -205.
        ASSERT_TRUE(waitUntil([] { return events().size() >= 4; }));
    }
    send(request("FLUSH rtsp://x/1 RTSP/1.0\r\nCSeq: 3\r\n"));
    ASSERT_TRUE(waitUntil([] { return events().size() >= 5; }));
    EXPECT_EQ(events(), (std::vector<std::string>{"volume 0", "volume -1440", "volume -200",
                                                  "volume -205", "audio_flush"}));

    // A second audio SETUP stops the first receiver before the next starts.
    send(request("SETUP rtsp://x/1 RTSP/1.0\r\nCSeq: 4\r\n", streamBody(96)));
    // Read without waiting: the old receiver must be gone by the time the SETUP request returns.
    EXPECT_EQ(events().back(), "audio_destroy");
    EXPECT_EQ(dadozer_connection_audio(m_connection)->selector(), AudioCodecAac);
}

// A body that cannot be used must neither fail the request nor start or end a stream. All bodies
// go through the same connection, so one bad body must not spoil it for the next.
TEST_F(ServiceTest, BadBodiesAnswer200WithTheDefaults)
{
    // Arrays that each refer twice to the next: libplist would expand them.
    QByteArray bomb("bplist00");
    // With 40 levels, full expansion would produce 2^40 copies of the last object from a file of
    // about 200 bytes.
    const int levels = 40;
    for (int i = 0; i < levels; ++i) {
        // An array of two references, both to the object that follows, three bytes in all.
        bomb += char(0xA2);
        bomb += char(i + 1);
        bomb += char(i + 1);
    }
    // The last object, a plain false, ends the chain.
    bomb += char(0x08);
    QByteArray offsets;
    for (int i = 0; i <= levels; ++i) {
        // Object i starts after the 8 header bytes and i arrays of three bytes. The last one, i =
        // 40, starts at 128, so one byte per offset is enough.
        offsets += char(8 + 3 * i);
    }
    const int tablePosition = bomb.size();
    bomb += offsets;
    QByteArray trailer(32, '\0');
    // The trailer gives the sizes of an offset and of a reference, both 1, then the object count,
    // 41, and the position of the offset table, 129. Its numbers are big-endian, so small values
    // sit in the last byte of their field. The root index stays 0.
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = char(levels + 1);
    trailer[31] = char(tablePosition);
    bomb += trailer;

    // Written by hand: one-byte offsets and references.
    const auto binary = [](const std::vector<QByteArray> &objects) {
        // The first object is the root, and the references inside the objects are indexes into
        // this list. The position of the offset table must stay below 256 to fit its single byte.
        QByteArray out("bplist00");
        QByteArray offsets;
        for (const QByteArray &object : objects) {
            offsets += char(out.size());
            out += object;
        }
        const int table = out.size();
        out += offsets;
        QByteArray trailer(32, '\0');
        trailer[6] = 1;
        trailer[7] = 1;
        trailer[15] = char(objects.size());
        trailer[31] = char(table);
        return out + trailer;
    };
    // {"streams": "no"}: a string where the array belongs.
    const QByteArray stringStreams =
        binary({QByteArray("\xD1\x01\x02"), QByteArray("\x57streams"), QByteArray("\x52no")});
    // {"streams": [{"type": "110"}]}: the type is a string instead of an integer. The last literal
    // is split because the digits of 110 would otherwise be read as part of the hex escape.
    const QByteArray stringType =
        binary({QByteArray("\xD1\x01\x02"), QByteArray("\x57streams"), QByteArray("\xA1\x03"),
                QByteArray("\xD1\x04\x05"), QByteArray("\x54type"),
                QByteArray("\x53"
                           "110")});
    // {"streams": []}: the right kind of value, but with no first stream to read.
    const QByteArray emptyStreams =
        binary({QByteArray("\xD1\x01\x02"), QByteArray("\x57streams"), QByteArray("\xA0")});

    for (const QByteArray &body : {QByteArray("not a plist"), bomb, stringStreams, stringType,
                                   emptyStreams, QByteArray(300, '\xFF')}) {
        for (const char *method : {"SETUP", "TEARDOWN"}) {
            const Reply r =
                send(request(QByteArray(method) + " rtsp://x/1 RTSP/1.0\r\nCSeq: 1\r\n", body));
            EXPECT_TRUE(r.has("RTSP/1.0 200 OK")) << method;
            EXPECT_EQ(r.body(), QByteArray()) << method << " " << body.left(20).toHex().data();
        }
    }
    EXPECT_TRUE(events().empty());
}

namespace
{
bool onlySeven(void *, const char *ip)
{
    return std::string(ip) == "127.0.0.7";
}

// Builds only the 128-byte header, so a test can announce a length it does not send. Length and
// type are little-endian: type 513 (0x0201) becomes the bytes 01 02.
QByteArray frame(uint32_t length, uint16_t type)
{
    QByteArray bytes(128, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[i] = char(length >> (8 * i));
    }
    bytes[4] = char(type);
    bytes[5] = char(type >> 8);
    return bytes;
}

bool closedByPeer(QTcpSocket &socket)
{
    return waitUntil([&socket] {
        // Lets the socket process its network events without an event loop; otherwise its state
        // would not change when the other side closes.
        socket.waitForReadyRead(10);
        return socket.state() == QAbstractSocket::UnconnectedState;
    });
}
} // namespace

TEST(ServiceSockets, PeersLengthsAndTeardown)
{
    TestHub::installServiceKey();
    DadOzerEndpoints endpoints;
    endpoints.listenAddress = "127.0.0.1";
    endpoints.sessionPort = 0;
    endpoints.streamPort = 0;
    DadOzerService *service = dadozer_create(nullptr, recordingCallbacks(), &onlySeven, endpoints);
    dadozer_start(service);
    // The endpoints asked for port 0, so the real ports are read back once the service has
    // started.
    const quint16 sessionPort = dadozer_session_port(service);
    const quint16 streamPort = dadozer_stream_port(service);
    ASSERT_NE(sessionPort, 0);
    ASSERT_NE(streamPort, 0);

    const auto connectFrom = [](QTcpSocket &socket, const char *source, quint16 port) {
        // Binding to another loopback address lets one machine appear as several hosts.
        socket.bind(QHostAddress(QString::fromLatin1(source)));
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(5000);
    };
    // Another host: closed at accept, on both ports.
    for (quint16 port : {sessionPort, streamPort}) {
        QTcpSocket stranger;
        // Connecting succeeds even for a refused host, because the system completes the handshake
        // before the service can look at the address; the refusal shows as a close afterwards.
        ASSERT_TRUE(connectFrom(stranger, "127.0.0.2", port));
        EXPECT_TRUE(closedByPeer(stranger)) << port;
    }

    // Lengths that can never fit close the stream connection; the server goes on.
    const uint32_t limit = 2 * 1024 * 1024 - 128;
    // Adding the header to 0x7FFFFF80 gives 0x80000000, which overflows a signed 32-bit sum;
    // 0x80000000 is itself negative when read as signed; the last value is one byte too many.
    for (uint32_t length : {0x7FFFFF80u, 0x80000000u, limit + 1}) {
        QTcpSocket stream;
        ASSERT_TRUE(connectFrom(stream, "127.0.0.7", streamPort));
        stream.write(frame(length, 257));
        EXPECT_TRUE(closedByPeer(stream)) << length;
    }
    QTcpSocket stream;
    ASSERT_TRUE(connectFrom(stream, "127.0.0.7", streamPort));
    // The small packet directly behind the largest one shows that the next header is still found
    // at the right place.
    stream.write(frame(limit, 257) + QByteArray(int(limit), 'p') + frame(3, 513) + "abc");
    ASSERT_TRUE(waitUntil([] {
        QMutexLocker lock(&s_lock);
        return s_packets.size() >= 4;
    }));
    {
        QMutexLocker lock(&s_lock);
        EXPECT_EQ(s_packets, (std::vector<int>{int(limit), 257, 3, 513}));
    }

    // A broken request and a TEARDOWN end the session connection only.
    QTcpSocket broken;
    ASSERT_TRUE(connectFrom(broken, "127.0.0.7", sessionPort));
    broken.write("NOT A REQUEST\r\n\r\n");
    EXPECT_TRUE(closedByPeer(broken));
    QTcpSocket session;
    ASSERT_TRUE(connectFrom(session, "127.0.0.7", sessionPort));
    session.write("TEARDOWN rtsp://x/1 RTSP/1.0\r\nCSeq: 1\r\n\r\n");
    EXPECT_TRUE(closedByPeer(session));
    // This stream connection was opened before the two sessions ended, and a third packet on it
    // brings the list to six entries.
    stream.write(frame(1, 257) + "z");
    ASSERT_TRUE(waitUntil([] {
        QMutexLocker lock(&s_lock);
        return s_packets.size() >= 6;
    }));
    EXPECT_EQ(stream.state(), QAbstractSocket::ConnectedState);
    QTcpSocket again;
    ASSERT_TRUE(connectFrom(again, "127.0.0.7", sessionPort));
    again.write("GET_PARAMETER rtsp://x/1 RTSP/1.0\r\nCSeq: 2\r\n\r\n");
    ASSERT_TRUE(waitUntil([&again] {
        again.waitForReadyRead(10);
        return again.bytesAvailable() > 0;
    }));
    EXPECT_TRUE(again.readAll().startsWith("RTSP/1.0 200 OK"));
    // The service is destroyed while two clients are still connected to it.
    dadozer_destroy(service);
}

TEST(ServiceSockets, ARefusedPeerIsLoggedOnceThenCountedAtMostOnceAMinute)
{
    TestHub::installServiceKey();
    // Static: a failed assertion returns before the reset below.
    static std::atomic<uint32_t> tick;
    tick = 1000;
    // Time stands still unless the test moves the tick, so the one-minute limit is checked without
    // waiting.
    TickClock::setSource([] { return tick.load(); });
    const std::shared_ptr<CapturedLog> log = CapturedLog::install(LogLevel::Debug);
    DadOzerEndpoints endpoints;
    endpoints.listenAddress = "127.0.0.1";
    endpoints.sessionPort = 0;
    endpoints.streamPort = 0;
    DadOzerService *service = dadozer_create(nullptr, recordingCallbacks(), &onlySeven, endpoints);
    dadozer_start(service);
    // Index 0 is the session server and 1 the stream server, here and in the two arrays of log
    // texts below.
    const quint16 ports[] = {dadozer_session_port(service), dadozer_stream_port(service)};
    const char *const refusedLines[] = {"DadOzer: session from", "tcpserver: connection from"};
    // The colon after the name sets these count lines apart from the "from" lines that name a
    // peer.
    const char *const countLines[] = {"DadOzer: session:", "tcpserver: connection:"};

    // A host that connects again and again, as one on the network did.
    const auto knock = [&ports](const char *source, int times) {
        for (int i = 0; i < times; ++i) {
            for (const quint16 port : ports) {
                QTcpSocket stranger;
                stranger.bind(QHostAddress(QString::fromLatin1(source)));
                stranger.connectToHost(QHostAddress::LocalHost, port);
                ASSERT_TRUE(stranger.waitForConnected(5000));
                ASSERT_TRUE(closedByPeer(stranger)) << port;
            }
        }
    };
    // The first refusal is logged by name and the other 39 are only counted, on each server
    // separately.
    knock("127.0.0.2", 40);
    // One tick short of the period, the next knock is still only counted, which makes 40.
    tick += RefusedPeerLog::kCountPeriodMs - 1;
    knock("127.0.0.2", 1);
    for (int server = 0; server < 2; ++server) {
        SCOPED_TRACE(refusedLines[server]);
        EXPECT_EQ(log->count(QString::fromLatin1(refusedLines[server]) + " 127.0.0.2 refused",
                             LogLevel::Warn),
                  1);
        EXPECT_EQ(log->count(QString::fromLatin1(countLines[server])), 0);
    }

    // A minute after the count began: one line with the count, then quiet
    // again; another address gets its own line.
    tick += 1;
    // The first of these three is the 41st counted refusal and finds the period over, so it brings
    // out the line with 41. The other two are counted silently again.
    knock("127.0.0.2", 3);
    knock("127.0.0.3", 2);
    for (int server = 0; server < 2; ++server) {
        SCOPED_TRACE(refusedLines[server]);
        EXPECT_EQ(log->count(QString::fromLatin1(countLines[server]) +
                                 " 41 more refused in the last 60 s",
                             LogLevel::Warn),
                  1);
        EXPECT_EQ(log->count(QString::fromLatin1(countLines[server])), 1);
        EXPECT_EQ(log->count(QString::fromLatin1(refusedLines[server]) + " 127.0.0.3 refused"), 1);
    }
    // Two servers times two refused addresses.
    EXPECT_EQ(log->count(QStringLiteral("refused: not the receiver being viewed")), 4);

    // The receiver being viewed is still served.
    QTcpSocket receiver;
    receiver.bind(QHostAddress(QStringLiteral("127.0.0.7")));
    receiver.connectToHost(QHostAddress::LocalHost, ports[0]);
    ASSERT_TRUE(receiver.waitForConnected(5000));
    receiver.write("GET_PARAMETER rtsp://x/1 RTSP/1.0\r\nCSeq: 2\r\n\r\n");
    ASSERT_TRUE(waitUntil([&receiver] {
        receiver.waitForReadyRead(10);
        return receiver.bytesAvailable() > 0;
    }));
    EXPECT_TRUE(receiver.readAll().startsWith("RTSP/1.0 200 OK"));
    // The service goes first, before the log and the clock it ran with are put back.
    dadozer_destroy(service);
    log->stop();
    TickClock::reset();
}
