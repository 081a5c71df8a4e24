// The built-in receiver's request parser: every input of the table is parsed
// whole and split at every byte (or, for the large ones, at a few points),
// and each way must deliver the same requests and end in the same state.
// These inputs also seed the parser's fuzz target.

#include "receiverview/airplay/rtsprequest.h"
#include "receiverview/airplay/rtsprequeststream.h"
#include "tests/support/paramname.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Parsed {
    std::string method;
    std::string url;
    Headers headers;
    std::string body;

    bool operator==(const Parsed &other) const
    {
        return method == other.method && url == other.url && headers == other.headers &&
               body == other.body;
    }
};

std::ostream &operator<<(std::ostream &out, const Parsed &parsed)
{
    out << parsed.method << " " << parsed.url << " {";
    for (const auto &header : parsed.headers) {
        out << header.first << "=" << header.second << ";";
    }
    return out << "} body " << parsed.body.size() << " bytes";
}

struct Outcome {
    std::vector<Parsed> requests;
    RtspRequestStream::Result result = RtspRequestStream::NeedMore;
    bool partial = false;
};

bool record(void *context, RtspRequest *request)
{
    Parsed parsed;
    parsed.method = rtsp_request_get_method(request);
    parsed.url = rtsp_request_get_url(request);
    for (int i = 0; i < rtsp_request_get_header_count(request); ++i) {
        parsed.headers.emplace_back(rtsp_request_get_header_name(request, i),
                                    rtsp_request_get_header_value(request, i));
    }
    int length = 0;
    const char *body = rtsp_request_get_data(request, &length);
    parsed.body.assign(body ? body : "", std::size_t(length));
    static_cast<std::vector<Parsed> *>(context)->push_back(std::move(parsed));
    return true;
}

// Feeds the input in the pieces that the cut points make.
Outcome parseInPieces(const std::string &input, const std::vector<std::size_t> &cuts)
{
    Outcome outcome;
    RtspRequestStream stream;
    std::size_t from = 0;
    std::vector<std::size_t> ends = cuts;
    ends.push_back(input.size());
    for (const std::size_t end : ends) {
        outcome.result =
            stream.feed(input.data() + from, int(end - from), record, &outcome.requests);
        from = end;
        if (outcome.result != RtspRequestStream::NeedMore) {
            break;
        }
    }
    outcome.partial = stream.hasPartialRequest();
    return outcome;
}

Parsed request(std::string method, std::string url, Headers headers, std::string body = {})
{
    return Parsed{std::move(method), std::move(url), std::move(headers), std::move(body)};
}

struct ParserCase {
    std::string label;
    std::string input;
    std::vector<Parsed> requests;
    bool error = false;
    bool partial = false; // a request has begun but not ended
};

// "OPTIONS * RTSP/1.0\r\nX-Pad: ...\r\n\r\n" of exactly `size` bytes.
std::string headOfSize(std::size_t size)
{
    const std::string start = "OPTIONS * RTSP/1.0\r\nX-Pad: ";
    const std::string end = "\r\n\r\n";
    return start + std::string(size - start.size() - end.size(), 'p') + end;
}

std::string withHeaders(int count)
{
    std::string text = "OPTIONS * RTSP/1.0\r\n";
    for (int i = 0; i < count; ++i) {
        text += "X-" + std::to_string(i) + ": v\r\n";
    }
    return text + "\r\n";
}

Headers numberedHeaders(int count)
{
    Headers headers;
    for (int i = 0; i < count; ++i) {
        headers.emplace_back("X-" + std::to_string(i), "v");
    }
    return headers;
}

std::string withContentLength(const std::string &value)
{
    return "SET_PARAMETER rtsp://1.2.3.4/x RTSP/1.0\r\nContent-Length: " + value + "\r\n\r\n";
}

const std::string kOptions = "OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n\r\n";

std::vector<ParserCase> parserCases()
{
    std::vector<ParserCase> cases = {
        {"two requests in one read",
         kOptions + "SET_PARAMETER rtsp://10.0.0.2/1 RTSP/1.0\r\nCSeq: 2\r\n"
                    "Content-Length: 15\r\n\r\nvolume: -20.000",
         {request("OPTIONS", "*", {{"CSeq", "1"}}),
          request("SET_PARAMETER", "rtsp://10.0.0.2/1", {{"CSeq", "2"}, {"Content-Length", "15"}},
                  "volume: -20.000")}},
        {"a request and the start of the next",
         kOptions + "TEARDOWN rtsp://a RTSP/1.0\r\nCSe",
         {request("OPTIONS", "*", {{"CSeq", "1"}})},
         false,
         true},
        {"LF-only lines",
         "SETUP rtsp://a/b RTSP/1.0\nCSeq: 3\nContent-Length: 2\n\nab",
         {request("SETUP", "rtsp://a/b", {{"CSeq", "3"}, {"Content-Length", "2"}}, "ab")}},
        {"mixed line ends",
         "GET_PARAMETER rtsp://a RTSP/1.0\r\nCSeq: 4\n\r\n",
         {request("GET_PARAMETER", "rtsp://a", {{"CSeq", "4"}})}},
        {"HTTP method with the RTSP version and a binary body",
         "POST /fp-setup RTSP/1.0\r\nCSeq: 0\r\nContent-Length: 3\r\n\r\n" +
             std::string("\x00\x01\x02", 3),
         {request("POST", "/fp-setup", {{"CSeq", "0"}, {"Content-Length", "3"}},
                  std::string("\x00\x01\x02", 3))}},
        {"HTTP/1.1 request",
         "GET /info HTTP/1.1\r\nHost: x\r\n\r\n",
         {request("GET", "/info", {{"Host", "x"}})}},
        {"HTTP/1.0 request", "PUT /a HTTP/1.0\r\n\r\n", {request("PUT", "/a", {})}},
        {"Content-Length 0",
         "RECORD rtsp://a RTSP/1.0\r\nContent-Length: 0\r\n\r\n" + kOptions,
         {request("RECORD", "rtsp://a", {{"Content-Length", "0"}}),
          request("OPTIONS", "*", {{"CSeq", "1"}})}},
        {"blank lines before a request",
         "\r\n\n\r\n" + kOptions,
         {request("OPTIONS", "*", {{"CSeq", "1"}})}},
        {"values trimmed, empty and with tabs kept inside",
         "FLUSH rtsp://a RTSP/1.0\r\nRTP-Info:   seq=5\t;rtptime=1  \r\nX-Empty:\r\n"
         "User-Agent: \xe2\x82\xac sender\r\n\r\n",
         {request("FLUSH", "rtsp://a",
                  {{"RTP-Info", "seq=5\t;rtptime=1"},
                   {"X-Empty", ""},
                   {"User-Agent", "\xe2\x82\xac sender"}})}},
        {"duplicate names kept in order",
         "OPTIONS * RTSP/1.0\r\nCSeq: 1\r\ncseq: 2\r\n\r\n",
         {request("OPTIONS", "*", {{"CSeq", "1"}, {"cseq", "2"}})}},
        {"Content-Length repeated with the same value",
         "ANNOUNCE rtsp://a RTSP/1.0\r\nContent-Length: 1\r\ncontent-length: 1\r\n\r\nv",
         {request("ANNOUNCE", "rtsp://a", {{"Content-Length", "1"}, {"content-length", "1"}},
                  "v")}},
        {"body cut short", withContentLength("10") + "12345", {}, false, true},
        {"head cut short", "OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n", {}, false, true},
        {"CR at the end of a read waits for its LF", "OPTIONS * RTSP/1.0\r", {}, false, true},

        {"unknown method", "FETCH * RTSP/1.0\r\n\r\n", {}, true},
        {"method in lower case", "options * RTSP/1.0\r\n\r\n", {}, true},
        {"a response line", "RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n", {}, true},
        {"RTSP/2.0", "OPTIONS * RTSP/2.0\r\n\r\n", {}, true},
        {"HTTP/2.0", "GET / HTTP/2.0\r\n\r\n", {}, true},
        {"version with a tail", "OPTIONS * RTSP/1.00\r\n\r\n", {}, true},
        {"lower-case version", "OPTIONS * rtsp/1.0\r\n\r\n", {}, true},
        {"two fields", "OPTIONS RTSP/1.0\r\n\r\n", {}, true},
        {"four fields", "OPTIONS * * RTSP/1.0\r\n\r\n", {}, true},
        {"two spaces", "OPTIONS  * RTSP/1.0\r\n\r\n", {}, true},
        {"trailing space", "OPTIONS * RTSP/1.0 \r\n\r\n", {}, true},
        {"tab in the URL", "OPTIONS a\tb RTSP/1.0\r\n\r\n", {}, true},
        {"NUL in the URL", std::string("OPTIONS a\0b RTSP/1.0\r\n\r\n", 24), {}, true},
        {"lone CR in the request line", "OPTIONS *\rX RTSP/1.0\r\n\r\n", {}, true},
        {"lone CR in a value", "OPTIONS * RTSP/1.0\r\nCSeq: 1\rInjected: x\r\n\r\n", {}, true},
        {"CR CR LF", "OPTIONS * RTSP/1.0\r\nCSeq: 1\r\r\n\r\n", {}, true},
        {"NUL in a header name",
         std::string("OPTIONS * RTSP/1.0\r\nCS\0eq: 1\r\n\r\n", 33),
         {},
         true},
        {"NUL in a header value",
         std::string("OPTIONS * RTSP/1.0\r\nCSeq: 1\0\r\n\r\n", 32),
         {},
         true},
        {"control character in a value", "OPTIONS * RTSP/1.0\r\nCSeq: 1\x01\r\n\r\n", {}, true},
        {"DEL in a value", "OPTIONS * RTSP/1.0\r\nCSeq: 1\x7f\r\n\r\n", {}, true},
        {"header without a colon", "OPTIONS * RTSP/1.0\r\nCSeq 1\r\n\r\n", {}, true},
        {"header without a name", "OPTIONS * RTSP/1.0\r\n: 1\r\n\r\n", {}, true},
        {"space before the colon", "OPTIONS * RTSP/1.0\r\nCSeq : 1\r\n\r\n", {}, true},
        {"Content-Length negative", withContentLength("-1"), {}, true},
        {"Content-Length with a plus sign", withContentLength("+5"), {}, true},
        {"Content-Length empty", withContentLength(""), {}, true},
        {"Content-Length not a number", withContentLength("abc"), {}, true},
        {"Content-Length with a tail", withContentLength("12a"), {}, true},
        {"Content-Length of two numbers", withContentLength("1 2"), {}, true},
        {"Content-Length hexadecimal", withContentLength("0x10"), {}, true},
        {"Content-Length overflowing", withContentLength("18446744073709551617"), {}, true},
        {"Content-Length over 2 MiB", withContentLength("2097153"), {}, true},
        {"Content-Length repeated with another value",
         "SET_PARAMETER * RTSP/1.0\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab",
         {},
         true},
        {"a good request, then a bad one",
         kOptions + "BOGUS * RTSP/1.0\r\n\r\n" + kOptions,
         {request("OPTIONS", "*", {{"CSeq", "1"}})},
         true},
        {"64 headers", withHeaders(64), {request("OPTIONS", "*", numberedHeaders(64))}},
        {"65 headers", withHeaders(65), {}, true},
        {"head of 16384 bytes",
         headOfSize(16384),
         {request("OPTIONS", "*", {{"X-Pad", std::string(16384 - 31, 'p')}})}},
        {"head of 16385 bytes", headOfSize(16385), {}, true},
        {"line over the limit without an end",
         "OPTIONS * RTSP/1.0\r\nX: " + std::string(20000, 'x'),
         {},
         true},
    };
    return cases;
}

// Failures name the case, not its raw bytes.
void PrintTo(const ParserCase &parserCase, std::ostream *out)
{
    *out << parserCase.label;
}

class RtspRequestParserTest : public testing::TestWithParam<ParserCase>
{
};

void expectOutcome(const ParserCase &expected, const Outcome &outcome)
{
    EXPECT_EQ(outcome.requests, expected.requests);
    EXPECT_EQ(outcome.result == RtspRequestStream::ParseError, expected.error);
    if (!expected.error) {
        EXPECT_EQ(outcome.partial, expected.partial);
    }
}

TEST_P(RtspRequestParserTest, SameRequestsWholeAndSplitAtEveryByte)
{
    const ParserCase &expected = GetParam();
    expectOutcome(expected, parseInPieces(expected.input, {}));
    for (std::size_t cut = 0; cut <= expected.input.size(); ++cut) {
        SCOPED_TRACE("split at " + std::to_string(cut));
        expectOutcome(expected, parseInPieces(expected.input, {cut}));
        if (HasFailure()) {
            return;
        }
    }
}

TEST_P(RtspRequestParserTest, SameRequestsFedByteByByte)
{
    const ParserCase &expected = GetParam();
    std::vector<std::size_t> cuts;
    for (std::size_t cut = 1; cut < expected.input.size(); ++cut) {
        cuts.push_back(cut);
    }
    expectOutcome(expected, parseInPieces(expected.input, cuts));
}

INSTANTIATE_TEST_SUITE_P(Inputs, RtspRequestParserTest, testing::ValuesIn(parserCases()),
                         [](const testing::TestParamInfo<ParserCase> &info) {
                             return paramName(info.index, info.param.label);
                         });

// Bodies at the 2 MiB limit: too large to split at every byte.
TEST(RtspRequestParser, BodyLimit)
{
    const std::string atLimit = withContentLength(std::to_string(kRtspMaxBodyBytes)) +
                                std::string(std::size_t(kRtspMaxBodyBytes), 'b') + kOptions;
    for (const std::size_t cut : {std::size_t(0), std::size_t(60), std::size_t(1000000),
                                  atLimit.size() - kOptions.size() - 1, atLimit.size()}) {
        SCOPED_TRACE("split at " + std::to_string(cut));
        const Outcome outcome = parseInPieces(atLimit, {cut});
        ASSERT_EQ(outcome.requests.size(), 2u);
        EXPECT_EQ(outcome.requests[0].body.size(), std::size_t(kRtspMaxBodyBytes));
        EXPECT_EQ(outcome.requests[1].method, "OPTIONS");
    }
    const Outcome over =
        parseInPieces(withContentLength(std::to_string(kRtspMaxBodyBytes + 1)) + "b", {});
    EXPECT_EQ(over.result, RtspRequestStream::ParseError);
    EXPECT_TRUE(over.requests.empty());
}

TEST(RtspRequestParser, HandsBackTheBytesAfterTheMessage)
{
    const std::string first = "SETUP rtsp://a RTSP/1.0\r\nContent-Length: 4\r\n\r\nbody";
    const std::string input = first + kOptions;
    const RtspRequestPtr request(rtsp_request_create());
    EXPECT_EQ(rtsp_request_add_data(request.get(), input.data(), int(input.size())),
              int(first.size()));
    EXPECT_TRUE(rtsp_request_is_complete(request.get()));
    EXPECT_EQ(rtsp_request_add_data(request.get(), kOptions.data(), int(kOptions.size())), 0);

    const RtspRequestPtr bad(rtsp_request_create());
    EXPECT_EQ(rtsp_request_add_data(bad.get(), "BOGUS", 5), 5);
    EXPECT_EQ(rtsp_request_add_data(bad.get(), " * RTSP/1.0\r\n", 13), -1);
    EXPECT_TRUE(rtsp_request_has_error(bad.get()));
    EXPECT_STREQ(rtsp_request_get_error(bad.get()), "unknown method");
    EXPECT_EQ(rtsp_request_add_data(bad.get(), kOptions.data(), int(kOptions.size())), -1);
}

TEST(RtspRequestParser, HeaderLookupIgnoresCaseAndTakesTheFirst)
{
    const std::string input =
        "OPTIONS * RTSP/1.0\r\nCSeq: 7\r\nApple-Challenge: abc\r\nCSEQ: 8\r\n\r\n";
    const RtspRequestPtr request(rtsp_request_create());
    ASSERT_EQ(rtsp_request_add_data(request.get(), input.data(), int(input.size())),
              int(input.size()));
    ASSERT_TRUE(rtsp_request_is_complete(request.get()));
    EXPECT_STREQ(rtsp_request_get_header(request.get(), "cseq"), "7");
    EXPECT_STREQ(rtsp_request_get_header(request.get(), "CSeq"), "7");
    EXPECT_STREQ(rtsp_request_get_header(request.get(), "apple-challenge"), "abc");
    EXPECT_EQ(rtsp_request_get_header(request.get(), "Content-Type"), nullptr);
    EXPECT_EQ(rtsp_request_get_header(request.get(), "CSe"), nullptr);
    int length = -1;
    EXPECT_EQ(rtsp_request_get_data(request.get(), &length), nullptr);
    EXPECT_EQ(length, 0);
}

TEST(RtspRequestParser, StopFromTheHandlerLeavesTheRestUnread)
{
    const std::string input = kOptions + kOptions + kOptions;
    int seen = 0;
    RtspRequestStream stream;
    const auto stopAtFirst = [](void *context, RtspRequest *) {
        ++*static_cast<int *>(context);
        return false;
    };
    EXPECT_EQ(stream.feed(input.data(), int(input.size()), stopAtFirst, &seen),
              RtspRequestStream::Stopped);
    EXPECT_EQ(seen, 1);
}

} // namespace
