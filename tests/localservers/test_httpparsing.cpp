// The pure pieces of the file server: request heads, URI tidying and
// mapping, byte ranges, dates and content types.

#include "localservers/httpserver/httpdate.h"
#include "localservers/httpserver/httppath.h"
#include "localservers/httpserver/httprange.h"
#include "localservers/httpserver/httprequesthead.h"
#include "localservers/httpserver/mimetypes.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace
{

// Feeds literal inputs to the functions that take a request apart and compares what comes back,
// with no socket or running server involved. In most tests a table holds one input per row, and
// the loop names the row through SCOPED_TRACE so that a failure points at it. Only the path test
// chains functions: a URI is decoded, then tidied, then mapped to a file path, and that order
// matters. The tests share no state, so they can run alone or in any order.
TEST(HttpRequestHead, ScanFindsTheEndOrABadByte)
{
    const struct {
        const char *name;
        std::string bytes;
        long expected;
    } cases[] = {
        {"CRLF CRLF", "GET / HTTP/1.1\r\nHost: a\r\n\r\nbody", 27},
        {"LF LF", "GET / HTTP/1.1\nHost: a\n\n", 24},
        {"LF CR LF", "GET / HTTP/1.1\n\r\n", 17},
        {"not yet complete", "GET / HTTP/1.1\r\nHost: a\r\n", 0},
        {"a lone CR after LF", "GET / HTTP/1.1\n\r", 0},
        {"control byte, no end", std::string("GET / HTTP/1.1\r\nX: \x01", 20), -1},
        // A byte that closes a head whose end is still to come closes it when
        // the end comes in the same read too.
        {"control byte, end later", std::string("GET / HTTP/1.1\r\nX: \x01\r\n\r\n", 24), -1},
        {"escape, end later", "GET / HTTP/1.1\r\nX: \x1b\r\n\r\n", -1},
        {"control byte after the end", std::string("GET / HTTP/1.1\r\n\r\n\x01", 19), 18},
        {"tab, no end", "GET / HTTP/1.1\r\nX:\ta\r\n", 0},
        {"tab, end later", "GET / HTTP/1.1\r\nX:\ta\r\n\r\n", 24},
        {"DEL", "GET / HTTP/1.1\r\nX: \x7f", -1},
        {"bytes above 127 are fine", "GET /\xc3\xa4 HTTP/1.1\r\n", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scanRequestHead(c.bytes.data(), c.bytes.size()), c.expected);
    }
}

TEST(HttpRequestHead, ParsesLineAndHeaders)
{
    // Packs the tolerated oddities into one head: runs of spaces between the words of the request
    // line, a doubled colon, a header with no value and a line with no colon at all.
    const std::string head = "GET   /a%20b?x=1   HTTP/1.1\r\nHost: h:1\r\nRange:: bytes=1-2\r\n"
                             "Empty:\r\nNoColon\r\n\r\n";
    HttpRequestHead parsed;
    ASSERT_EQ(parseRequestHead(head.data(), head.size(), &parsed), HeadParse::Ok);
    EXPECT_EQ(parsed.method, "GET");
    EXPECT_EQ(parsed.target, "/a%20b?x=1");
    EXPECT_EQ(parsed.major, 1);
    EXPECT_EQ(parsed.minor, 1);
    // The line without a colon counts as a header too, which makes four with Host, Range and
    // Empty.
    ASSERT_EQ(parsed.headers.size(), 4u);
    EXPECT_EQ(*findHeader(parsed, "host"), "h:1");
    EXPECT_EQ(*findHeader(parsed, "RANGE"), "bytes=1-2");
    // A header that is present without a value gives an empty string, while an absent one gives a
    // null pointer, so callers can tell the two apart.
    EXPECT_EQ(*findHeader(parsed, "Empty"), "");
    EXPECT_EQ(findHeader(parsed, "Missing"), nullptr);
}

// Separates two kinds of refusal. A malformed line, an unknown or lower-case method or a target
// without a leading slash is BadRequest; a well-formed version other than 1.0 or 1.1 is
// BadVersion, even when its number is too large for an integer.
TEST(HttpRequestHead, RefusesWhatIsNotARequest)
{
    const struct {
        const char *line;
        HeadParse expected;
        // Filled in on refusal as well, so a caller can still tell which method was asked for.
        const char *firstWord;
    } cases[] = {
        {"BREW / HTTP/1.1", HeadParse::BadRequest, "BREW"},
        {"get / HTTP/1.1", HeadParse::BadRequest, "get"},
        {"GET x HTTP/1.1", HeadParse::BadRequest, "GET"},
        {"GET / HTTP/1.1 ", HeadParse::BadRequest, "GET"},
        {"GET / HTTPS/1.1", HeadParse::BadRequest, "GET"},
        {"GET / HTTP/1.x", HeadParse::BadRequest, "GET"},
        {"GET /", HeadParse::BadRequest, "GET"},
        {"", HeadParse::BadRequest, ""},
        {"GET / HTTP/2.0", HeadParse::BadVersion, "GET"},
        {"GET / HTTP/1.2", HeadParse::BadVersion, "GET"},
        {"GET / HTTP/0.9", HeadParse::BadVersion, "GET"},
        {"GET / HTTP/99999999999.1", HeadParse::BadVersion, "GET"},
        {"HEAD / HTTP/1.0", HeadParse::Ok, "HEAD"},
        {"DELETE / HTTP/1.1", HeadParse::Ok, "DELETE"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // The table holds only the request line; the added blank line completes the head. For the
        // empty row the head is nothing but line ends.
        const std::string head = std::string(c.line) + "\r\n\r\n";
        HttpRequestHead parsed;
        EXPECT_EQ(parseRequestHead(head.data(), head.size(), &parsed), c.expected);
        EXPECT_EQ(parsed.firstWord, c.firstWord);
    }
}

// Headers past the limit are dropped without failing the request. Of X-0 to X-99 the first 64
// stay, so the last one kept is X-63.
TEST(HttpRequestHead, KeepsAtMost64Headers)
{
    std::string head = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < 100; ++i) {
        head += "X-" + std::to_string(i) + ": v\r\n";
    }
    head += "\r\n";
    HttpRequestHead parsed;
    ASSERT_EQ(parseRequestHead(head.data(), head.size(), &parsed), HeadParse::Ok);
    EXPECT_EQ(parsed.headers.size(), kMaxRequestHeaders);
    EXPECT_EQ(parsed.headers.back().name, "X-63");
}

TEST(HttpPath, DecodesTidiesAndMaps)
{
    const struct {
        const char *uri;
        const char *root;
        // Dots that follow a separator are removed, not resolved as a parent folder: /a/../b
        // becomes /a//b and never /b. The dot in f.pdf follows a letter and stays.
        const char *tidied;
        // Mapping folds the slashes that tidying left, so /a//b ends as /a/b. Doubled backslashes
        // are kept, being ordinary characters in a file name here.
        const char *path;
    } cases[] = {
        {"/%41", "", "/A", "/A"},
        {"//x", "", "/x", "/x"},
        {"/a/../b", "", "/a//b", "/a/b"},
        {"/a/....//b", "", "/a//b", "/a/b"},
        {"/%2Fhome%2Fu%2Fa.pdf", "", "/home/u/a.pdf", "/home/u/a.pdf"},
        {"/a+b%2", "", "/a+b%2", "/a+b%2"},
        {"/%2e%2e/%2e%2e/etc", "", "///etc", "/etc"},
        {"/%252e%252e", "", "/%2e%2e", "/%2e%2e"},
        {"/a\\..\\b", "", "/a\\\\b", "/a\\\\b"},
        {"/f.pdf", "/srv/root/", "/f.pdf", "/srv/root/f.pdf"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.uri);
        // Decoding must come first, or the dots in /%2e%2e/ would pass tidying unseen. It also
        // happens only once: /%252e%252e becomes the literal name /%2e%2e and stays that way.
        const std::string tidied = tidyUri(urlDecode(c.uri));
        EXPECT_EQ(tidied, c.tidied);
        std::string path;
        // With an empty root the URI itself serves as the absolute path. A root that ends in a
        // slash is joined without doubling it.
        ASSERT_TRUE(mapUriToPath(c.root, "", tidied, &path));
        EXPECT_EQ(path, c.path);
    }
}

TEST(HttpPath, AliasesAndLengthLimit)
{
    std::string path;
    // The alias prefix is replaced and the rest of the URI is kept, so /docs/a.pdf becomes /srv/d
    // plus /a.pdf.
    ASSERT_TRUE(mapUriToPath("/root", "/docs=/srv/d,/x=/y", "/docs/a.pdf", &path));
    EXPECT_EQ(path, "/srv/d/a.pdf");
    // A URI shorter than the prefix does not match the alias and falls back to the root.
    ASSERT_TRUE(mapUriToPath("/root", "/docs=/srv/d", "/doc", &path));
    EXPECT_EQ(path, "/root/doc");

    // One slash and PATH_MAX - 2 letters make PATH_MAX - 1 characters, the longest path that
    // leaves room for a terminating zero.
    const std::string longest = "/" + std::string(PATH_MAX - 2, 'a');
    EXPECT_TRUE(mapUriToPath("", "", longest, &path));
    EXPECT_EQ(path.size(), static_cast<size_t>(PATH_MAX - 1));
    EXPECT_FALSE(mapUriToPath("", "", longest + "a", &path)) << "a longer path is refused, not cut";
}

TEST(HttpPath, EncodesAndEscapesListingNames)
{
    // Slashes stay as separators, and a character outside ASCII is encoded byte by byte, so ä
    // gives %C3%A4.
    EXPECT_EQ(percentEncodePath("/a b/<b>\"x\"&ä"), "/a%20b/%3Cb%3E%22x%22%26%C3%A4");
    EXPECT_EQ(htmlEscape("<b>\"x\"&'"), "&lt;b&gt;&quot;x&quot;&amp;&#39;");
}

TEST(HttpRange, ReadsTheSingleRangeForms)
{
    using Kind = ByteRange::Kind;
    const struct {
        const char *header;
        uint64_t size;
        // WholeFile is the answer to a header that is malformed, uses another unit or lists
        // several ranges. Unsatisfiable is for a range that is readable but selects no byte of the
        // file.
        Kind kind;
        uint64_t first;
        // Both ends of a range are inclusive, so 100-199 is 199 - 100 + 1 = 100 bytes. An end past
        // the file is clipped: 990-5000 of 1000 bytes stops at 999 and leaves 10.
        uint64_t length;
    } cases[] = {
        {"bytes=100-199", 1000, Kind::Partial, 100, 100},
        {"bytes=100-", 1000, Kind::Partial, 100, 900},
        {"bytes=-100", 1000, Kind::Partial, 900, 100},
        {"bytes=-5000", 1000, Kind::Partial, 0, 1000},
        {"bytes=0-0", 1000, Kind::Partial, 0, 1},
        {"bytes=990-5000", 1000, Kind::Partial, 990, 10},
        {"bytes=0-99999999999999999999999", 1000, Kind::Partial, 0, 1000},
        {"bytes=999-", 1000, Kind::Partial, 999, 1},
        {"bytes=1000-", 1000, Kind::Unsatisfiable, 0, 0},
        {"bytes=99999999999999999999999-", 1000, Kind::Unsatisfiable, 0, 0},
        {"bytes=200-100", 1000, Kind::Unsatisfiable, 0, 0},
        {"bytes=-0", 1000, Kind::Unsatisfiable, 0, 0},
        {"bytes=0-0", 0, Kind::Unsatisfiable, 0, 0},
        {"bytes=-10", 0, Kind::Unsatisfiable, 0, 0},
        {"bytes=0-1,5-6", 1000, Kind::WholeFile, 0, 0},
        {"bytes=abc", 1000, Kind::WholeFile, 0, 0},
        {"bytes=-", 1000, Kind::WholeFile, 0, 0},
        {"bytes=5x", 1000, Kind::WholeFile, 0, 0},
        {"items=0-5", 1000, Kind::WholeFile, 0, 0},
        {"", 1000, Kind::WholeFile, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.header);
        const ByteRange range = parseByteRange(c.header, c.size);
        EXPECT_EQ(range.kind, c.kind);
        // The position and length carry meaning only for a partial range; the zeros in the other
        // rows are not compared.
        if (c.kind == Kind::Partial) {
            EXPECT_EQ(range.first, c.first);
            EXPECT_EQ(range.length, c.length);
        }
    }
    EXPECT_EQ(parseByteRange(nullptr, 10).kind, Kind::WholeFile);
}

TEST(HttpDate, FormatsAndReadsInGmt)
{
    EXPECT_EQ(formatHttpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
    const struct {
        const char *text;
        // No value means the text was not understood. Month names are case-sensitive and a full
        // weekday name is not accepted, while a text without a zone is read as GMT and gives the
        // same number as the one that names it.
        std::optional<time_t> expected;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
        {"06 Nov 1994 08:49:37", 784111777},
        {"06/Nov/1994 08:49:37", 784111777},
        {"06-Nov-1994 08:49:37", 784111777},
        {"06-Nov-94 08:49:37", 784111777},
        {"01 Jan 30 00:00:00", 1893456000}, // a two-digit year below 70 is 20xx
        {"Sun, 06 nov 1994 08:49:37 GMT", std::nullopt},
        {"Sunday, 06-Nov-94 08:49:37 GMT", std::nullopt},
        {"garbage", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseHttpDate(c.text), c.expected);
    }
}

TEST(HttpContentType, BuiltInTableAndExtraPairs)
{
    const struct {
        const char *path;
        // An extension missing from the table falls back to text/plain, as does a path that is
        // nothing but an extension. Case does not matter, so .PDF is found as .pdf.
        const char *type;
    } cases[] = {
        {"/u/report.pptx", "text/plain"},
        {"/u/Report.PDF", "application/pdf"},
        {"/u/a.ram", "audio/x-pn-realaudio"},
        {"/u/a.ra", "audio/x-pn-realaudio"},
        {"/u/a.tgz", "application/x-tar-gz"},
        {"/u/a.gz", "application/x-gunzip"},
        {"/u/a.rar", "application/x-arj-compressed"},
        {"/u/a.shtml", "text/html"},
        {"/u/a.mp4", "text/plain"},
        {".pdf", "text/plain"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(contentTypeForPath(c.path, ""), c.type);
    }
    // The second pair of the list has to be found as well, not just the first.
    EXPECT_EQ(contentTypeForPath("/u/a.pptx", ".mp4=video/mp4,.pptx=application/x-ppt"),
              "application/x-ppt");
    // An extra pair wins over the built-in entry for the same extension.
    EXPECT_EQ(contentTypeForPath("/u/a.pdf", ".pdf=application/x-mine"), "application/x-mine");
}

} // namespace
