// The escaping of the file server's lines on standard output: C0 and C1
// controls never pass, in either of the forms a terminal reads them, while a
// name in UTF-8 stays readable.

#include "localservers/httpserver/stdoutlines.h"

#include <gtest/gtest.h>

namespace
{

// Checks the escaping of text both by table and under a byte limit. Controls and backslashes come
// out as visible escapes, while well-formed UTF-8 passes byte for byte. Where a sequence is
// malformed, its bytes are judged singly, so only those from 0x80 to 0x9f are escaped.
TEST(HttpRequestLineEscaping, ControlsAreEscapedAndUtf8NamesPass)
{
    const struct {
        const char *name;
        // Some literals are split after \x9b because a hex escape would otherwise take the
        // following 2 as another digit.
        std::string text;
        std::string escaped;
    } cases[] = {
        {"plain", "/home/u/a.pdf", "/home/u/a.pdf"},
        {"C0, DEL and a backslash", "a\nb\x1b[2J\x7f\\", "a\\x0ab\\x1b[2J\\x7f\\\\"},
        {"CSI as a byte",
         "a\x9b"
         "2Jb",
         "a\\x9b2Jb"},
        {"every C1 byte's ends", std::string("\x80\x9f\xa0", 3), "\\x80\\x9f\xa0"},
        {"CSI as a UTF-8 character",
         "a\xc2\x9b"
         "2J",
         "a\\xc2\\x9b2J"},
        {"U+0080 and U+009F", "\xc2\x80\xc2\x9f", "\\xc2\\x80\\xc2\\x9f"},
        {"U+00A0 passes", "\xc2\xa0", "\xc2\xa0"},
        {"CJK with continuation bytes in 0x80-0x9f", "\xe4\xb8\x80\xe6\x96\x87.pdf",
         "\xe4\xb8\x80\xe6\x96\x87.pdf"},
        {"a four-byte character", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"a cut character", "\xe4\xb8", "\xe4\xb8"},
        {"an overlong form", "\xe0\x80\x9b", "\xe0\\x80\\x9b"},
        {"a surrogate", "\xed\xa0\x80", "\xed\xa0\\x80"},
        {"U+00DB, whose second byte is 0x9b", "\xc3\x9b", "\xc3\x9b"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StdoutLines::escape(c.text), c.escaped);
    }
}

TEST(HttpRequestLineEscaping, ALimitCutsNeitherAnEscapeNorACharacter)
{
    EXPECT_EQ(StdoutLines::escape("ab\xe4\xb8\x80", 4), "ab");
    EXPECT_EQ(StdoutLines::escape("ab\xe4\xb8\x80", 5), "ab\xe4\xb8\x80");
    // The limit counts bytes of output: the two escapes take 8, so with "ab" they need 10, and at
    // 9 both are left out together.
    EXPECT_EQ(StdoutLines::escape("ab\xc2\x9b", 9), "ab");
    EXPECT_EQ(StdoutLines::escape("ab\xc2\x9b", 10), "ab\\xc2\\x9b");
}

} // namespace
