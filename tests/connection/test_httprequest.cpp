/*
 * Runs HttpRequest over a real loopback TCP connection and checks the state it ends in, the body
 * and headers it gives back, and how much it leaves in the socket. SocketPair feeds bytes in
 * chosen pieces and steps the parser without an event loop, using blocking socket waits. Its two
 * byte counters link feeding to parsing, so both must go through the pair. One group of tests is a
 * table of whole messages; the others cover size limits, split delivery and two messages back to
 * back.
 */
#include "connection/httprequest.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

namespace
{

// A connected loopback pair: the test writes on `peer`, the parser reads
// from `client`.
class SocketPair
{
public:
    SocketPair()
    {
        // Port 0 lets the system pick a free port, which the next line reads back. Google Test
        // does not allow ASSERT macros in a constructor, so a failed setup is recorded but does
        // not stop the test.
        EXPECT_TRUE(m_server.listen(QHostAddress(QStringLiteral("127.0.0.100")), 0));
        client.connectToHost(m_server.serverAddress(), m_server.serverPort());
        EXPECT_TRUE(client.waitForConnected(2000));
        EXPECT_TRUE(m_server.waitForNewConnection(2000));
        peer.reset(m_server.nextPendingConnection());
        // The server is the parent of the sockets it hands out. Members are destroyed in reverse
        // order, so m_server goes before peer and would delete the socket that the unique_ptr
        // still owns.
        peer->setParent(nullptr);
    }

    // Writes bytes and waits until the client holds all bytes written so far.
    void feed(const QByteArray &bytes)
    {
        m_written += bytes.size();
        peer->write(bytes);
        peer->flush();
        peer->waitForBytesWritten(1000);
        QElapsedTimer timer;
        timer.start();
        // Buffered bytes plus those already parsed make up everything received. After 11 parsed
        // bytes, feeding 16 more makes m_written 27, and the loop ends once 16 are buffered. On a
        // timeout it returns without a failure of its own.
        while (client.bytesAvailable() + m_consumed() < m_written && timer.elapsed() < 3000) {
            client.waitForReadyRead(50);
        }
    }

    // Steps the parser while bytes are buffered, as the callers do.
    RequestState parse(HttpRequest &request)
    {
        // Stopping at a final state leaves any following bytes in the socket. A step that took no
        // bytes and changed no state would make this loop forever.
        while (client.bytesAvailable() > 0 && request.getStatus() != Complete &&
               request.getStatus() != Aborted) {
            const qint64 before = client.bytesAvailable();
            request.readFromSocket(&client);
            // The drop in buffered bytes is what the step took. This holds because feed has
            // already waited for everything written.
            m_read += before - client.bytesAvailable();
        }
        return request.getStatus();
    }

    QTcpSocket client;
    std::unique_ptr<QTcpSocket> peer;

private:
    qint64 m_consumed() const { return m_read; }
    QTcpServer m_server;
    // Both totals last as long as the pair, so several requests can be parsed in turn on one
    // connection.
    qint64 m_written = 0;
    qint64 m_read = 0;
};

struct MessageCase {
    const char *name;
    QByteArray message;
    RequestState state;
    QByteArray body;
};

// Google Test finds this by argument-dependent lookup, so it must stay in the namespace of
// MessageCase. Failures then show the case name.
void PrintTo(const MessageCase &c, std::ostream *out)
{
    *out << c.name;
}

class HttpRequestCases : public ::testing::TestWithParam<MessageCase>
{
};

TEST_P(HttpRequestCases, EndsInTheExpectedState)
{
    SocketPair pair;
    HttpRequest request;
    pair.feed(GetParam().message);
    EXPECT_EQ(pair.parse(request), GetParam().state);
    EXPECT_EQ(request.getBody(), GetParam().body);
}

const QByteArray kMultipart = "RTSP/1.0 200 OK\r\n"
                              "Content-Type: multipart/form-data; boundary=\"xyz\"\r\n"
                              "Content-Length: 6\r\n\r\nabcdef";

// The first line must split at single blanks into exactly three fields: "RTSP/1.0  200 OK" gives
// four, one of them empty. An unusable or unrecognised length counts as no body, so the message
// completes at the blank line. A length of 20000 aborts although only three body bytes came, and
// 2147483647 is the largest 32-bit int, so adding the header size to it in an int would overflow.
INSTANTIATE_TEST_SUITE_P(
    Messages, HttpRequestCases,
    ::testing::Values(
        MessageCase{"body", "RTSP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", Complete, "hello"},
        MessageCase{"reason_of_two_words", "RTSP/1.0 200 All Good\r\n\r\n", Aborted, ""},
        MessageCase{"two_fields", "RTSP/1.0 200\r\n\r\n", Aborted, ""},
        MessageCase{"double_blank_counts_a_field", "RTSP/1.0  200 OK\r\n\r\n", Aborted, ""},
        MessageCase{"blank_lines_first", "\r\n\r\nRTSP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok",
                    Complete, "ok"},
        MessageCase{"no_length", "RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n", Complete, ""},
        MessageCase{"zero_length", "RTSP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", Complete, ""},
        MessageCase{"length_not_a_number", "RTSP/1.0 200 OK\r\nContent-Length: abc\r\n\r\nxyz",
                    Complete, ""},
        MessageCase{"negative_length", "RTSP/1.0 200 OK\r\nContent-Length: -3\r\n\r\nxyz", Complete,
                    ""},
        MessageCase{"name_in_other_case", "RTSP/1.0 200 OK\r\ncontent-length: 3\r\n\r\nxyz",
                    Complete, ""},
        MessageCase{"blank_before_colon", "RTSP/1.0 200 OK\r\nContent-Length : 3\r\n\r\nxyz",
                    Complete, ""},
        MessageCase{"lf_only", "RTSP/1.0 200 OK\nContent-Length: 3\n\nxyz", Complete, "xyz"},
        MessageCase{"body_announced_too_large",
                    "RTSP/1.0 200 OK\r\nContent-Length: 20000\r\n\r\nxyz", Aborted, ""},
        MessageCase{"length_overflows_int",
                    "RTSP/1.0 200 OK\r\nContent-Length: 2147483647\r\n\r\nxyz", Aborted, ""},
        MessageCase{"multipart_is_spooled_not_exposed", kMultipart, Complete, ""},
        MessageCase{"multipart_too_large",
                    "RTSP/1.0 200 OK\r\nContent-Type: multipart/form-data; boundary=b\r\n"
                    "Content-Length: 1000001\r\n\r\n",
                    Aborted, ""}),
    [](const ::testing::TestParamInfo<MessageCase> &info) { return std::string(info.param.name); });

TEST(HttpRequest, RepeatedHeaderGivesLastValueAndContinuationExtendsIt)
{
    SocketPair pair;
    HttpRequest request;
    pair.feed("RTSP/1.0 200 OK\r\nX-Tag: one\r\nX-Tag: two\r\nServer: fake\r\n  receiver  \r\n"
              "Orphan-less\r\n\r\n");
    EXPECT_EQ(pair.parse(request), Complete);
    EXPECT_EQ(request.getHeader("X-Tag"), QByteArray("two"));
    // "Orphan-less" has no colon: a second continuation of Server.
    EXPECT_EQ(request.getHeader("Server"), QByteArray("fake receiver Orphan-less"));
    // Lookup is case-sensitive, and a name that is not found gives an empty value.
    EXPECT_EQ(request.getHeader("x-tag"), QByteArray());
}

// Builds a message of exactly `total` bytes (first line, headers and body).
QByteArray messageOfSize(int total)
{
    const QByteArray head = "RTSP/1.0 200 OK\r\nContent-Length: ";
    // The length's own digits count towards the total, so each digit count is tried until it
    // agrees with the body size. For 16000 the head is 33 bytes, and five digits plus the 4 bytes
    // of line ends leave a body of 15958.
    for (int digits = 1; digits <= 5; ++digits) {
        const int bodySize = total - head.size() - digits - 4;
        if (QByteArray::number(bodySize).size() == digits) {
            return head + QByteArray::number(bodySize) + "\r\n\r\n" + QByteArray(bodySize, 'b');
        }
    }
    // Some totals cannot be built. For 48, one digit leaves a 10-byte body and two digits leave 9,
    // so neither agrees.
    return {};
}

TEST(HttpRequest, MessageLimitIsInclusive)
{
    {
        SocketPair pair;
        HttpRequest request;
        const QByteArray message = messageOfSize(HttpRequest::kMaxMessageBytes);
        // Pins the limit's value and also proves that the builder did not return an empty message.
        ASSERT_EQ(message.size(), 16000);
        pair.feed(message);
        EXPECT_EQ(pair.parse(request), Complete);
        EXPECT_EQ(request.getBody().size(), message.size() - message.indexOf("\r\n\r\n") - 4);
    }
    {
        SocketPair pair;
        HttpRequest request;
        pair.feed(messageOfSize(HttpRequest::kMaxMessageBytes + 1));
        EXPECT_EQ(pair.parse(request), Aborted);
    }
}

TEST(HttpRequest, HeaderBlockPastTheLimitIsAbortedAndTheRestLeftUnread)
{
    SocketPair pair;
    HttpRequest request;
    QByteArray message = "RTSP/1.0 200 OK\r\n";
    // Each filler line is 102 bytes, so the message ends up at 17053 bytes and at least 1052 must
    // stay unread. With no Content-Length, only the header bytes themselves can trigger the abort.
    while (message.size() < 17000) {
        message += "X-Filler: " + QByteArray(90, 'f') + "\r\n";
    }
    message += "\r\n";
    pair.feed(message);
    EXPECT_EQ(pair.parse(request), Aborted);
    // At most the limit plus one byte was read.
    EXPECT_GE(pair.client.bytesAvailable(), message.size() - 16001);
}

TEST(HttpRequest, LineSplitAcrossTwoReadsIsBufferedUntilItEnds)
{
    SocketPair pair;
    HttpRequest request;
    pair.feed("RTSP/1.0 20");
    // parse returns in a non-final state only when the socket is empty, so the half line now lives
    // in the request alone.
    EXPECT_EQ(pair.parse(request), AwaitFirstLine);
    pair.feed("0 OK\r\nContent-Le");
    EXPECT_EQ(pair.parse(request), AwaitHeader);
    pair.feed("ngth: 4\r\n\r\nab");
    EXPECT_EQ(pair.parse(request), AwaitBody);
    EXPECT_EQ(request.getBody(), QByteArray("ab"));
    pair.feed("cd");
    EXPECT_EQ(pair.parse(request), Complete);
    EXPECT_EQ(request.getBody(), QByteArray("abcd"));
}

TEST(HttpRequest, SplitBetweenCrAndLfIsNotAnEmptyLine)
{
    SocketPair pair;
    HttpRequest request;
    pair.feed("RTSP/1.0 200 OK\r\nContent-Length: 4\r");
    pair.parse(request);
    // If the lone CR had ended the line, this LF would read as the blank line after the headers
    // and the body would become "CSeq".
    pair.feed("\nCSeq: 7\r\n\r\nabcd");
    EXPECT_EQ(pair.parse(request), Complete);
    EXPECT_EQ(request.getBody(), QByteArray("abcd"));
    EXPECT_EQ(request.getHeader("CSeq"), QByteArray("7"));
}

// Whatever the reads cut, a message gives the one result that whole
// delivery gives: every cut into two pieces is tried.
TEST(HttpRequest, EveryCutGivesTheWholeResult)
{
    const QByteArray messages[] = {
        // a heartbeat reply carrying the receiver's stop command
        "RTSP/1.0 200 OK\r\nCSeq: 3\r\nContent-Length: 15\r\n\r\n{\"command\":769}",
        "RTSP/1.0 200 OK\r\nA: b\rc\r\nContent-Length: 2\r\n\r\nok",
        "RTSP/1.0 200 OK\r\nServer: fake\r\n  receiver\r\nContent-Length: 1\r\n\r\nz",
        "RTSP/1.0 200 OK\nContent-Length: 3\n\nxyz",
        "\r\nRTSP/1.0 200 OK\r\n\r\n",
    };
    for (const QByteArray &message : messages) {
        SCOPED_TRACE(message.toStdString());
        SocketPair whole;
        HttpRequest expected;
        whole.feed(message);
        // The whole delivery is the yardstick for the cuts, so it must have completed; otherwise
        // two equal failures would pass as agreement.
        ASSERT_EQ(whole.parse(expected), Complete);
        // Both pieces are non-empty. A request keeps its state between reads, so each cut gets a
        // fresh pair and request.
        for (int cut = 1; cut < message.size(); ++cut) {
            SCOPED_TRACE(cut);
            SocketPair pair;
            HttpRequest request;
            pair.feed(message.left(cut));
            pair.parse(request);
            pair.feed(message.mid(cut));
            EXPECT_EQ(pair.parse(request), Complete);
            EXPECT_EQ(request.getBody(), expected.getBody());
            // A header the message lacks is empty on both sides, so one list serves all the
            // messages.
            for (const char *name : {"A", "Server", "CSeq", "Content-Length"}) {
                EXPECT_EQ(request.getHeader(name), expected.getHeader(name)) << name;
            }
        }
    }
}

TEST(HttpRequest, CompleteMessageLeavesTheNextOneInTheSocket)
{
    SocketPair pair;
    HttpRequest first;
    pair.feed("RTSP/1.0 200 OK\r\nContent-Length: 1\r\n\r\naRTSP/1.0 200 OK\r\n\r\n");
    EXPECT_EQ(pair.parse(first), Complete);
    EXPECT_EQ(first.getBody(), QByteArray("a"));
    HttpRequest second;
    // Nothing more is fed: the 19 bytes of the second message must still be in the socket. Had the
    // first request read ahead, this one would find nothing to parse.
    EXPECT_EQ(pair.parse(second), Complete);
}

} // namespace
