/*
 * Pins down how typed text is told apart and how codes turn into addresses. Text is sorted into
 * letter code, PIN, address or invalid; a letter code decodes to a whole address, while a PIN
 * gives just the last two octets and needs a local address to supply the first two. The expected
 * addresses are literals, not computed, so a change in the decoding arithmetic fails here instead
 * of moving along with the code.
 */
#include "connection/connectioncodes.h"

#include "tests/support/paramname.h"

#include <gtest/gtest.h>

namespace
{

struct ClassifyCase {
    const char *text;
    TypedTextKind kind;
};

class ClassifyTypedText : public ::testing::TestWithParam<ClassifyCase>
{
};

TEST_P(ClassifyTypedText, FollowsLettersThenDigitsThenWholeAddress)
{
    // The texts are UTF-8, so "ABCDEFGÄ" becomes eight characters and is refused for its last
    // letter. Read as Latin-1 it would have nine and be refused for its length, which tests
    // something else.
    EXPECT_EQ(classifyTypedText(QString::fromUtf8(GetParam().text)), GetParam().kind)
        << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ClassifyTypedText,
    ::testing::Values(ClassifyCase{"ABCDEFGH", TypedTextKind::LetterCode},
                      ClassifyCase{"abcdefgh", TypedTextKind::LetterCode},
                      ClassifyCase{"AbCdEfGh", TypedTextKind::LetterCode},
                      ClassifyCase{"ABCD_FGH", TypedTextKind::Invalid}, // sign between Z and a
                      ClassifyCase{"ABCDEFG", TypedTextKind::Invalid},
                      ClassifyCase{"ABCDEFGHI", TypedTextKind::Invalid},
                      ClassifyCase{"ABCDEFGÄ", TypedTextKind::Invalid},
                      ClassifyCase{"123456", TypedTextKind::Pin},
                      ClassifyCase{"000000", TypedTextKind::Pin},
                      ClassifyCase{"12345a", TypedTextKind::Invalid},
                      ClassifyCase{"1234567", TypedTextKind::Invalid},
                      ClassifyCase{"12345678", TypedTextKind::Invalid},
                      ClassifyCase{"", TypedTextKind::Invalid},
                      ClassifyCase{"192.168.1.5", TypedTextKind::Address},
                      ClassifyCase{" 10.0.0.1 ", TypedTextKind::Address},
                      // Only a whole dotted quad is an address.
                      ClassifyCase{"x192.168.1.5y", TypedTextKind::Invalid},
                      ClassifyCase{"127.1", TypedTextKind::Invalid},
                      ClassifyCase{"0x7f000001", TypedTextKind::Invalid},
                      ClassifyCase{"192.168.1.256", TypedTextKind::Invalid}),
    [](const ::testing::TestParamInfo<ClassifyCase> &info) {
        return paramName(info.index, info.param.text);
    });

TEST(ConnectionCodes, CharacterTests)
{
    EXPECT_TRUE(isDigitCode(QString()));
    EXPECT_TRUE(isLetterCode(QString()));
    // These six signs lie between 'Z' and 'a' in ASCII and pass here, yet "ABCD_FGH" is Invalid
    // above. isLetterCode() alone therefore does not decide what a letter code is; '@' and '{' are
    // the first characters outside its range on either side.
    EXPECT_TRUE(isLetterCode(QStringLiteral("[\\]^_`")));
    EXPECT_FALSE(isLetterCode(QStringLiteral("@")));
    EXPECT_FALSE(isLetterCode(QStringLiteral("{")));
    EXPECT_FALSE(isDigitCode(QStringLiteral("12٣"))); // an Arabic-Indic digit is not ASCII
    EXPECT_FALSE(isLetterCode(QStringLiteral("é")));
}

struct CodeCase {
    const char *code;
    const char *address;
};

std::string codeCaseName(const ::testing::TestParamInfo<CodeCase> &info)
{
    return paramName(info.index, info.param.code);
}

class LetterCodeDecoding : public ::testing::TestWithParam<CodeCase>
{
};

TEST_P(LetterCodeDecoding, NamesTheWholeAddress)
{
    // The letters are base-26 digits with A as 0 and the first letter highest. AAAAAAAA has value
    // 0 and shows the offset itself: 26^8 - 1 = 208827064575, which mod 2^32 is 2668634367, or
    // 159.16.32.255. ZZZZZZZZ equals the offset and gives 0.0.0.0.
    EXPECT_EQ(letterCodeToIp(QString::fromLatin1(GetParam().code)),
              QString::fromLatin1(GetParam().address));
}

// Worked out by hand from the offset: (offset - value) mod 2^32.
INSTANTIATE_TEST_SUITE_P(Codes, LetterCodeDecoding,
                         ::testing::Values(CodeCase{"ZZZZZZZZ", "0.0.0.0"},
                                           CodeCase{"AAAAAAAA", "159.16.32.255"},
                                           CodeCase{"ABCDEFGH", "139.37.207.216"},
                                           CodeCase{"ABTHDVHM", "127.0.0.65"},
                                           CodeCase{"KIVRUNAB", "73.18.120.90"}),
                         codeCaseName);

class PinDecoding : public ::testing::TestWithParam<CodeCase>
{
};

TEST_P(PinDecoding, NamesTheLastTwoOctets)
{
    // The tail is (999999 - PIN) mod 65536, split into two octets. For 123456 that is 876543 mod
    // 65536 = 24575 = 95 * 256 + 255, hence "95.255". A PIN with a letter in it yields "0.0", the
    // same as 999999, so callers cannot detect bad input from the result.
    EXPECT_EQ(pinCodeToIpTail(QString::fromLatin1(GetParam().code)),
              QString::fromLatin1(GetParam().address));
}

INSTANTIATE_TEST_SUITE_P(Pins, PinDecoding,
                         ::testing::Values(CodeCase{"000000", "66.63"}, CodeCase{"999999", "0.0"},
                                           CodeCase{"123456", "95.255"}, CodeCase{"999934", "0.65"},
                                           CodeCase{"12a456", "0.0"}),
                         codeCaseName);

TEST(ConnectionCodes, ConnectCodeToIp)
{
    EXPECT_EQ(connectCodeToIp(QStringLiteral("123456"), QStringLiteral("192.168.3.7")),
              QStringLiteral("192.168.95.255"));
    EXPECT_EQ(connectCodeToIp(QStringLiteral("abcdefgh"), QString()),
              connectCodeToIp(QStringLiteral("ABCDEFGH"), QString()));
    EXPECT_EQ(connectCodeToIp(QStringLiteral("ABCDEFGH"), QString()),
              QStringLiteral("139.37.207.216"));
    // A PIN needs a complete local address to borrow two octets from; three octets give an empty
    // string, as does a code of the wrong length.
    EXPECT_EQ(connectCodeToIp(QStringLiteral("123456"), QStringLiteral("192.168.3")), QString());
    EXPECT_EQ(connectCodeToIp(QStringLiteral("1234567"), QStringLiteral("192.168.3.7")), QString());
}

TEST(ConnectionCodes, PinCandidatesInAdapterOrder)
{
    // Each adapter contributes the PIN's address in its network first, then the ".1" address of
    // its own subnet. The order matters because candidates are tried from the front.
    EXPECT_EQ(pinCandidateAddresses(QStringLiteral("123456"),
                                    {QStringLiteral("192.168.1.20"), QStringLiteral("10.0.0.5")}),
              (QStringList{"192.168.95.255", "192.168.1.1", "10.0.95.255", "10.0.0.1"}));
    // The PIN's address is listed again for a second adapter in the same
    // network; its ".1" address is not.
    EXPECT_EQ(pinCandidateAddresses(QStringLiteral("999934"),
                                    {QStringLiteral("127.0.0.5"), QStringLiteral("127.0.0.9"),
                                     QStringLiteral("bad")}),
              (QStringList{"127.0.0.65", "127.0.0.1", "127.0.0.65"}));
    EXPECT_TRUE(pinCandidateAddresses(QStringLiteral("999934"), {}).isEmpty());
}

} // namespace
