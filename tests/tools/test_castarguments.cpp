/*
 * Runs the argument parser on one --window text at a time, followed by a valid receiver address so
 * that only the window id can be at fault. Zero can mark a refusal in the table because 0 is
 * itself an id that the parser must refuse.
 */
#include "tools/kivrun-cast/castarguments.h"

#include <gtest/gtest.h>

namespace
{

struct WindowIdCase {
    const char *text;
    unsigned long long id; // 0: refused
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WindowIdCase.
void PrintTo(const WindowIdCase &c, std::ostream *os)
{
    *os << "--window " << c.text;
}

class WindowIds : public ::testing::TestWithParam<WindowIdCase>
{
};

} // namespace

// An id is decimal or 0x hex and fits the 32 bits the X server reads: a
// leading 0 is no octal, and a longer id is refused rather than cut to another
// window.
TEST_P(WindowIds, AreReadOrRefused)
{
    const WindowIdCase &c = GetParam();
    const CastArgumentsResult parsed = parseCastArguments(
        {QStringLiteral("--window"), QString::fromLatin1(c.text), QStringLiteral("127.0.0.216")});
    if (c.id == 0) {
        // The whole sentence is compared, with the text quoted exactly as given, including a
        // leading space or a line feed.
        EXPECT_EQ(parsed.error,
                  QStringLiteral("--window wants an X window id of at most 32 bits (decimal or 0x "
                                 "hex), got %1")
                      .arg(QString::fromLatin1(c.text)));
    } else {
        EXPECT_TRUE(parsed.error.isEmpty()) << parsed.error.toStdString();
        EXPECT_EQ(static_cast<unsigned long long>(parsed.arguments.window), c.id);
    }
}

// The limits sit on both sides of 32 bits: 4294967295 is accepted and 4294967296 refused.
// 18446744073709551617 is 2^64 + 1, which would wrap to the valid id 1 in unchecked 64-bit
// arithmetic. 031 must give 31, where octal would give 25.
INSTANTIATE_TEST_SUITE_P(
    CastArguments, WindowIds,
    ::testing::Values(WindowIdCase{"0x1f", 31}, WindowIdCase{"0X1F", 31}, WindowIdCase{"31", 31},
                      WindowIdCase{"031", 31}, WindowIdCase{"0x00000000001f", 31},
                      WindowIdCase{"4294967295", 4294967295ULL},
                      WindowIdCase{"0xffffffff", 4294967295ULL}, WindowIdCase{"4294967296", 0},
                      WindowIdCase{"0x100000000", 0}, WindowIdCase{"18446744073709551617", 0},
                      WindowIdCase{"-1", 0}, WindowIdCase{"+31", 0}, WindowIdCase{" 31", 0},
                      WindowIdCase{"31\n", 0}, WindowIdCase{"0x", 0}, WindowIdCase{"0x1g", 0},
                      WindowIdCase{"1e3", 0}, WindowIdCase{"zero", 0}, WindowIdCase{"", 0},
                      WindowIdCase{"0", 0}, WindowIdCase{"0x0", 0}));
