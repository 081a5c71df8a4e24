// The built-in receiver's base64 codec with its padding and white-space
// flags and its alphabet rule.

#include "receiverview/airplay/base64codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

// The decoded bytes, or "<error>".
std::string decoded(const Base64Codec *codec, const std::string &text)
{
    std::vector<unsigned char> out(std::size_t(base64_codec_decoded_room(int(text.size()))) + 1);
    const int length =
        base64_codec_decode(codec, out.data(), int(out.size()), text.data(), int(text.size()));
    // A negative length is the codec's refusal. Otherwise the string takes exactly that many
    // bytes, so zero bytes in the data survive.
    return length < 0 ? "<error>" : std::string(out.begin(), out.begin() + length);
}

std::string encoded(const Base64Codec *codec, const std::string &bytes)
{
    // The encoded length leaves out the terminating zero that the encoder also writes, so one more
    // char is needed: "ABC" gives 4 characters and takes 5.
    std::vector<char> out(std::size_t(base64_codec_encoded_length(codec, int(bytes.size()))) + 1);
    const int length = base64_codec_encode(codec, out.data(), int(out.size()),
                                           reinterpret_cast<const unsigned char *>(bytes.data()),
                                           int(bytes.size()));
    return length < 0 ? "<error>" : std::string(out.data(), std::size_t(length));
}

// One row of the decode table. The two flags go to base64_codec_create(), and "<error>" stands for
// a text the codec must refuse.
struct DecodeCase {
    const char *text;
    bool usePadding;
    bool skipSpaces;
    std::string expected;
};

TEST(Base64Codec, DecodeTable)
{
    // Sixteen bytes are five groups of three and one byte over: 5 * 4 + 2 = 22 characters, and
    // "==" fills them up to 24.
    const std::string sixteen = "0123456789abcdef";
    const DecodeCase cases[] = {
        // A 16-byte challenge: 22 characters, with or without "==".
        {"MDEyMzQ1Njc4OWFiY2RlZg", false, false, sixteen},
        {"MDEyMzQ1Njc4OWFiY2RlZg==", false, false, sixteen},
        {"MDEyMzQ1Njc4OWFiY2RlZg==", true, false, sixteen},
        {"MDEyMzQ1Njc4OWFiY2RlZg", true, false, "<error>"},
        {"", false, false, ""},
        {"QUJD", false, false, "ABC"},
        {"QUI", false, false, "AB"},
        {"QUI=", false, false, "AB"},
        {"QQ", false, false, "A"},
        // One character left over.
        {"Q", false, false, "<error>"},
        {"QUJDR", false, false, "<error>"},
        {"QUJDR", true, false, "<error>"},
        // "=" in the first two places of a group.
        {"=QUJ", false, false, "<error>"},
        {"Q===", false, false, "<error>"},
        {"QUJD=AAA", false, false, "<error>"},
        {"QUJDQ===", true, false, "<error>"},
        // The first "=" ends the data.
        {"QQ==QUJD", false, false, "A"},
        {"QUI=QUJD", true, false, "AB"},
        // Characters outside the alphabet.
        {"QU!D", false, false, "<error>"},
        {"QU-_", false, false, "<error>"},
        // White space only with its flag.
        {"QU JD\nRA\t==\r\n", false, true, "ABCD"},
        {" Q U J D R A ", false, true, "ABCD"},
        {"QU JD", false, false, "<error>"},
        {"QUJD\n", false, false, "<error>"},
    };
    for (const DecodeCase &entry : cases) {
        SCOPED_TRACE(std::string(entry.text) + (entry.usePadding ? " padded" : "") +
                     (entry.skipSpaces ? " spaces" : ""));
        // The flags are fixed when a codec is made, so each row gets its own. A null alphabet
        // selects the standard one, with "+" and "/" as its last two characters.
        const Base64CodecPtr codec(
            base64_codec_create(nullptr, entry.usePadding ? 1 : 0, entry.skipSpaces ? 1 : 0));
        ASSERT_TRUE(codec);
        EXPECT_EQ(decoded(codec.get(), entry.text), entry.expected);
    }
}

TEST(Base64Codec, EncodesWithAndWithoutPadding)
{
    const Base64CodecPtr padded(base64_codec_create(nullptr, 1, 0));
    const Base64CodecPtr bare(base64_codec_create(nullptr, 0, 0));
    // The bytes of a row are C strings measured with strlen(), so no row can hold a zero byte. In
    // the last row ff fe fd splits into the six-bit values 63, 63, 59 and 61, which are "//79".
    const struct {
        const char *bytes;
        const char *padded;
        const char *bare;
    } cases[] = {
        {"", "", ""},
        {"A", "QQ==", "QQ"},
        {"AB", "QUI=", "QUI"},
        {"ABC", "QUJD", "QUJD"},
        {"ABCD", "QUJDRA==", "QUJDRA"},
        {"\xff\xfe\xfd", "//79", "//79"},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.bytes);
        EXPECT_EQ(encoded(padded.get(), entry.bytes), entry.padded);
        EXPECT_EQ(encoded(bare.get(), entry.bytes), entry.bare);
        EXPECT_EQ(base64_codec_encoded_length(padded.get(), int(std::strlen(entry.bytes))),
                  int(std::strlen(entry.padded)));
        EXPECT_EQ(base64_codec_encoded_length(bare.get(), int(std::strlen(entry.bytes))),
                  int(std::strlen(entry.bare)));
    }
    // 256 bytes are 85 full groups and one byte over: 85 * 4 + 2 = 342 without padding.
    EXPECT_EQ(base64_codec_encoded_length(bare.get(), 256), 342);
    // The room must hold the text and its terminating zero.
    char room[5];
    const auto *abc = reinterpret_cast<const unsigned char *>("ABC");
    EXPECT_EQ(base64_codec_encode(bare.get(), room, 4, abc, 3), -1);
    EXPECT_EQ(base64_codec_encode(bare.get(), room, 5, abc, 3), 4);
    EXPECT_STREQ(room, "QUJD");
    unsigned char two[2];
    EXPECT_EQ(base64_codec_decode(bare.get(), two, 2, "QUJD", 4), -1);
}

TEST(Base64Codec, AlphabetRule)
{
    const std::string urlSafe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    const Base64CodecPtr codec(base64_codec_create(urlSafe.c_str(), 0, 0));
    ASSERT_TRUE(codec);
    // The bytes fb ff split into 62, 63 and 60, the last filled up with two zero bits: "-_8" here,
    // "+/8" in the standard alphabet.
    EXPECT_EQ(encoded(codec.get(), "\xfb\xff"), "-_8");
    EXPECT_EQ(decoded(codec.get(), "-_8"), "\xfb\xff");
    EXPECT_EQ(decoded(codec.get(), "+/8"), "<error>");

    // The first is one character short and the second one too long. The other three have the right
    // 64, but with a character that padding or white space already uses.
    for (const std::string &bad : {urlSafe.substr(1), urlSafe + "!", urlSafe.substr(1) + "=",
                                   urlSafe.substr(1) + "\n", urlSafe.substr(1) + "\r"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(base64_codec_create(bad.c_str(), 0, 0), nullptr);
    }
}

TEST(Base64Codec, RandomBytesComeBack)
{
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (const int usePadding : {0, 1}) {
        const Base64CodecPtr codec(base64_codec_create(nullptr, usePadding, 1));
        // Lengths 0 to 299 pass through each remainder of three many times, so full groups, one
        // byte over and two bytes over are all covered.
        for (int length = 0; length < 300; ++length) {
            std::string bytes(std::size_t(length), '\0');
            for (char &c : bytes) {
                // The cast keeps the low eight bits, so zero bytes and bytes above 127 turn up
                // too.
                c = char(random());
            }
            ASSERT_EQ(decoded(codec.get(), encoded(codec.get(), bytes)), bytes) << length;
        }
    }
}

} // namespace
