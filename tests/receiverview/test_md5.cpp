// MD5 of the built-in receiver: RFC 1321's test suite, and random inputs fed
// in random pieces against Qt's MD5.

#include "receiverview/airplay/md5.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace
{

// The length of 16 is passed explicitly because a digest may contain zero bytes, which would end a
// C string early. The result is 32 lower-case digits, the form used by both the suite table and
// Qt.
std::string hexDigest(const unsigned char digest[16])
{
    return QByteArray(reinterpret_cast<const char *>(digest), 16).toHex().toStdString();
}

TEST(Md5, Rfc1321Suite)
{
    const struct {
        const char *input;
        const char *digest;
    } suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
         "0",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto &entry : suite) {
        SCOPED_TRACE(entry.input);
        airplay::MD5_CTX context;
        airplay::MD5_Init(&context);
        // The empty entry gives length 0, so its digest comes from the padding alone.
        airplay::MD5_Update(&context, entry.input, std::strlen(entry.input));
        unsigned char digest[16];
        airplay::MD5_Final(digest, &context);
        EXPECT_EQ(hexDigest(digest), entry.digest);

        // 32 hex digits plus the terminating zero that EXPECT_STREQ relies on.
        char hex[33];
        airplay::md5_hex(entry.input, std::strlen(entry.input), hex);
        EXPECT_STREQ(hex, entry.digest);
    }
}

TEST(Md5, RandomInputsInRandomPiecesMatchQt)
{
    // A fixed seed makes a failing length come up again on the next run.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    // MD5 works on 64-byte blocks and appends one marker byte and an 8-byte length: 55 + 9 fills
    // exactly one block, while 56 needs a second. 119 and 120 are the same edge one block later.
    std::vector<std::size_t> lengths = {55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 4097};
    for (int i = 0; i < 200; ++i) {
        lengths.push_back(std::uniform_int_distribution<std::size_t>(0, 3000)(random));
    }
    for (const std::size_t length : lengths) {
        QByteArray data(int(length), '\0');
        for (char &c : data) {
            c = char(byte(random));
        }
        airplay::MD5_CTX context;
        airplay::MD5_Init(&context);
        std::size_t fed = 0;
        while (fed < length) {
            // A piece may be 0 bytes, which tests an empty update; fed then stays put and the loop
            // draws again. Pieces up to 150 bytes can span more than two blocks, and the minimum
            // keeps the last one inside the data.
            const std::size_t piece = std::min<std::size_t>(
                length - fed, std::uniform_int_distribution<std::size_t>(0, 150)(random));
            airplay::MD5_Update(&context, data.constData() + fed, piece);
            fed += piece;
        }
        unsigned char digest[16];
        airplay::MD5_Final(digest, &context);
        ASSERT_EQ(hexDigest(digest),
                  QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex().toStdString())
            << "length " << length;
    }
}

} // namespace
