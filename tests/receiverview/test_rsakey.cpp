// The built-in receiver's RSA key: reading PEM and DER by its own rules, and
// the challenge answer checked with OpenSSL's public-key operations. The
// key is made at test time; none is kept in the tree.

#include "receiverview/airplay/rsakey.h"
#include "receiverview/airplay/servicekeyfile.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<unsigned char>;

const unsigned char kLocalAddress[4] = {192, 168, 1, 20};
const unsigned char kHardwareAddress[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
// The 16 bytes "0123456789abcdef" in base64 without padding (22 characters).
const char kChallenge[] = "MDEyMzQ1Njc4OWFiY2RlZg";
constexpr int kAnswerRoom = 512;

struct EvpPkeyDeleter {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyDeleter>;

// One key for the whole test program: making a 2048-bit key takes a while.
struct TestKey {
    std::string pem;
    Bytes der;
    EvpPkeyPtr evp;
};

const TestKey &testKey()
{
    static const TestKey key = [] {
        TestKey made;
        const QByteArray pem = ServiceKeyFile::generatePem();
        made.pem = pem.toStdString();
        BIO *bio = BIO_new_mem_buf(made.pem.data(), int(made.pem.size()));
        made.evp.reset(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
        BIO_free(bio);
        unsigned char *der = nullptr;
        const int length = i2d_PrivateKey(made.evp.get(), &der);
        made.der.assign(der, der + length);
        OPENSSL_free(der);
        return made;
    }();
    return key;
}

std::string answerOf(const RsaKey *key, const char *challenge = kChallenge, int room = kAnswerRoom)
{
    std::vector<char> answer(std::size_t(room) + 1, '\x7f');
    const int length = rsa_key_answer_challenge(key, challenge, kLocalAddress, 4, kHardwareAddress,
                                                6, answer.data(), room);
    if (length < 0) {
        EXPECT_EQ(answer[0], '\x7f') << "nothing is written without an answer";
        return "<none>";
    }
    EXPECT_EQ(int(std::strlen(answer.data())), length);
    return std::string(answer.data(), std::size_t(length));
}

Bytes base64Decode(const std::string &text)
{
    std::string padded = text;
    while (padded.size() % 4 != 0) {
        padded += '=';
    }
    Bytes out(padded.size() / 4 * 3);
    const int length = EVP_DecodeBlock(
        out.data(), reinterpret_cast<const unsigned char *>(padded.data()), int(padded.size()));
    out.resize(std::size_t(length - int(padded.size() - text.size())));
    return out;
}

// The public-key operation on an answer, with or without PKCS#1 unpadding.
Bytes publicOperation(const std::string &answer, int padding)
{
    const Bytes signature = base64Decode(answer);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new(testKey().evp.get(), nullptr), EVP_PKEY_CTX_free);
    EXPECT_EQ(EVP_PKEY_verify_recover_init(context.get()), 1);
    EXPECT_EQ(EVP_PKEY_CTX_set_rsa_padding(context.get(), padding), 1);
    Bytes recovered(512);
    std::size_t length = recovered.size();
    if (EVP_PKEY_verify_recover(context.get(), recovered.data(), &length, signature.data(),
                                signature.size()) != 1) {
        return {};
    }
    recovered.resize(length);
    return recovered;
}

// The signed data: challenge, address, hardware address, zero-filled to 32.
Bytes expectedData()
{
    const std::string challenge = "0123456789abcdef";
    Bytes data(challenge.begin(), challenge.end());
    data.insert(data.end(), kLocalAddress, kLocalAddress + 4);
    data.insert(data.end(), kHardwareAddress, kHardwareAddress + 6);
    data.resize(32, 0);
    return data;
}

// DER building blocks for the key reader's error table.
Bytes derLength(std::size_t length)
{
    if (length < 0x80) {
        return {static_cast<unsigned char>(length)};
    }
    if (length < 0x100) {
        return {0x81, static_cast<unsigned char>(length)};
    }
    return {0x82, static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)};
}

Bytes derSequence(const std::vector<Bytes> &elements)
{
    std::size_t size = 0;
    for (const Bytes &element : elements) {
        size += element.size();
    }
    Bytes der(4 + size);
    der[0] = 0x30;
    der[1] = 0x82;
    der[2] = static_cast<unsigned char>(size >> 8);
    der[3] = static_cast<unsigned char>(size);
    auto at = der.begin() + 4;
    for (const Bytes &element : elements) {
        at = std::copy(element.begin(), element.end(), at);
    }
    return der;
}

Bytes derInteger(const Bytes &value)
{
    Bytes der = {0x02};
    const Bytes length = derLength(value.size());
    der.insert(der.end(), length.begin(), length.end());
    der.insert(der.end(), value.begin(), value.end());
    return der;
}

// The elements (tag, length and content) of the test key's SEQUENCE.
std::vector<Bytes> keyElements()
{
    const Bytes &der = testKey().der;
    std::vector<Bytes> elements;
    std::size_t at = 4;
    while (at < der.size()) {
        std::size_t length = der[at + 1];
        std::size_t head = 2;
        if (length == 0x81) {
            length = der[at + 2];
            head = 3;
        } else if (length == 0x82) {
            length = std::size_t(der[at + 2]) << 8 | der[at + 3];
            head = 4;
        }
        elements.emplace_back(der.begin() + long(at), der.begin() + long(at + head + length));
        at += head + length;
    }
    return elements;
}

RsaKeyPtr keyFromDer(const Bytes &der)
{
    return RsaKeyPtr(rsa_key_create_der(der.data(), int(der.size())));
}

std::string pemOf(const std::string &base64Body)
{
    return "-----BEGIN RSA PRIVATE KEY-----\n" + base64Body + "\n-----END RSA PRIVATE KEY-----\n";
}

std::string base64Body()
{
    const std::string &pem = testKey().pem;
    const std::size_t begin = pem.find('\n') + 1;
    return pem.substr(begin, pem.find("-----END") - begin);
}

TEST(RsaKey, ReadsAKeyMadeByOpenSsl)
{
    const std::string &pem = testKey().pem;
    ASSERT_EQ(pem.compare(0, 31, "-----BEGIN RSA PRIVATE KEY-----"), 0);
    const RsaKeyPtr key(rsa_key_create_pem(pem.data(), int(pem.size())));
    ASSERT_TRUE(key);
    EXPECT_EQ(rsa_key_get_length(key.get()), 256);
    EXPECT_TRUE(rsa_key_has_crt(key.get()));
    EXPECT_TRUE(keyFromDer(testKey().der));
}

TEST(RsaKey, AnswerVerifiesAsAPkcs1SignatureOfChallengeAndAddresses)
{
    const std::string &pem = testKey().pem;
    const RsaKeyPtr key(rsa_key_create_pem(pem.data(), int(pem.size())));
    const std::string answer = answerOf(key.get());
    EXPECT_EQ(answer.size(), 342u);
    EXPECT_EQ(answer.find('='), std::string::npos);
    EXPECT_EQ(publicOperation(answer, RSA_PKCS1_PADDING), expectedData());

    // 16 + 4 + 6 = 26 bytes zero-filled to 32: a 221-byte 0xFF run.
    const Bytes block = publicOperation(answer, RSA_NO_PADDING);
    ASSERT_EQ(block.size(), 256u);
    Bytes expected = {0x00, 0x01};
    expected.insert(expected.end(), 221, 0xFF);
    expected.push_back(0x00);
    const Bytes data = expectedData();
    expected.insert(expected.end(), data.begin(), data.end());
    EXPECT_EQ(block, expected);

    // The challenge with its padding gives the same answer.
    EXPECT_EQ(answerOf(key.get(), "MDEyMzQ1Njc4OWFiY2RlZg=="), answer);
}

TEST(RsaKey, PemWithLinesBrokenByLineFeedsAndSpaces)
{
    std::string body;
    for (const char c : base64Body()) {
        if (c == '\n') {
            continue;
        }
        body += c;
        if (body.size() % 7 == 0) {
            body += '\n';
        } else if (body.size() % 5 == 0) {
            body += "  ";
        }
    }
    const std::string &pem = testKey().pem;
    const RsaKeyPtr original(rsa_key_create_pem(pem.data(), int(pem.size())));
    for (const std::string &text :
         {pemOf(body), pemOf(base64Body()), "junk before\n" + pemOf(body)}) {
        const RsaKeyPtr key(rsa_key_create_pem(text.data(), int(text.size())));
        ASSERT_TRUE(key);
        EXPECT_EQ(answerOf(key.get()), answerOf(original.get()));
    }
}

TEST(RsaKey, PemErrors)
{
    const std::string body = base64Body();
    std::string oneLeftOver;
    for (const char c : body) {
        if (c != '\n' && c != '=') {
            oneLeftOver += c;
        }
    }
    while (oneLeftOver.size() % 4 != 1) {
        oneLeftOver += 'A';
    }
    const struct {
        const char *label;
        std::string text;
    } cases[] = {
        {"no markers", body},
        {"no end marker", "-----BEGIN RSA PRIVATE KEY-----\n" + body},
        {"no begin marker", body + "-----END RSA PRIVATE KEY-----\n"},
        {"end before begin",
         "-----END RSA PRIVATE KEY-----\n" + body + "-----BEGIN RSA PRIVATE KEY-----\n"},
        {"PKCS#8 markers", "-----BEGIN PRIVATE KEY-----\n" + body + "-----END PRIVATE KEY-----\n"},
        {"base64 error", pemOf("!" + body)},
        {"one character left over", pemOf(oneLeftOver)},
        {"empty", ""},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.label);
        EXPECT_EQ(rsa_key_create_pem(entry.text.data(), int(entry.text.size())), nullptr);
    }
}

TEST(RsaKey, DerErrors)
{
    const std::vector<Bytes> elements = keyElements();
    ASSERT_EQ(elements.size(), 9u);
    const Bytes valid = derSequence(elements);
    ASSERT_EQ(valid, testKey().der);

    Bytes shortHead = valid;
    shortHead[1] = 0x81;
    Bytes longer = valid;
    longer.push_back(0);
    const Bytes shorter(valid.begin(), valid.end() - 1);
    Bytes notSequence = valid;
    notSequence[0] = 0x31;
    std::vector<Bytes> withLongLength = elements;
    // The public exponent "02 03 01 00 01" written with a four-byte length.
    withLongLength[2] = {0x02, 0x83, 0x00, 0x00, 0x03, 0x01, 0x00, 0x01};
    std::vector<Bytes> withIndefinite = elements;
    withIndefinite[2] = {0x02, 0x80, 0x01, 0x00, 0x01, 0x00, 0x00};
    std::vector<Bytes> hugeModulus = elements;
    hugeModulus[1] = derInteger(Bytes(513, 0x7f));
    std::vector<Bytes> badVersion = elements;
    badVersion[0] = derInteger({0x01, 0x00});
    std::vector<Bytes> emptyVersion = elements;
    emptyVersion[0] = derInteger({});
    std::vector<Bytes> tenElements = elements;
    tenElements.push_back(derInteger({0x01}));
    std::vector<Bytes> withSequence = elements;
    withSequence[8] = {0x30, 0x03, 0x02, 0x01, 0x00};
    std::vector<Bytes> cutInteger = elements;
    cutInteger.back().pop_back();

    const struct {
        const char *label;
        Bytes der;
    } cases[] = {
        {"0x30 0x81", shortHead},
        {"size over the length", longer},
        {"size under the length", shorter},
        {"not a sequence", notSequence},
        {"no private exponent", derSequence({elements[0], elements[1], elements[2]})},
        {"only version and modulus", derSequence({elements[0], elements[1]})},
        {"a 0x83 length", derSequence(withLongLength)},
        {"an indefinite length", derSequence(withIndefinite)},
        {"a modulus over 512 bytes", derSequence(hugeModulus)},
        {"version of two bytes", derSequence(badVersion)},
        {"empty version", derSequence(emptyVersion)},
        {"a tenth integer", derSequence(tenElements)},
        {"a sequence among the integers", derSequence(withSequence)},
        {"an integer cut short", derSequence(cutInteger)},
        {"nothing", {}},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.label);
        EXPECT_FALSE(keyFromDer(entry.der));
    }
}

TEST(RsaKey, ChineseRemainderAndPlainExponentAgree)
{
    const std::vector<Bytes> elements = keyElements();
    const RsaKeyPtr crt = keyFromDer(derSequence(elements));
    const RsaKeyPtr plain =
        keyFromDer(derSequence({elements[0], elements[1], elements[2], elements[3]}));
    // Part of the five: the plain exponent is used.
    const RsaKeyPtr partial = keyFromDer(derSequence(
        {elements[0], elements[1], elements[2], elements[3], elements[4], elements[5]}));
    ASSERT_TRUE(crt && plain && partial);
    EXPECT_TRUE(rsa_key_has_crt(crt.get()));
    EXPECT_FALSE(rsa_key_has_crt(plain.get()));
    EXPECT_FALSE(rsa_key_has_crt(partial.get()));
    const std::string answer = answerOf(crt.get());
    EXPECT_EQ(answerOf(plain.get()), answer);
    EXPECT_EQ(answerOf(partial.get()), answer);
}

TEST(RsaKey, NoAnswer)
{
    const std::string &pem = testKey().pem;
    const RsaKeyPtr key(rsa_key_create_pem(pem.data(), int(pem.size())));
    // 235 challenge bytes + 10 address bytes = 245 = 256 - 11 fit; one more does not.
    const auto challengeOf = [](int bytes) {
        const std::string raw(std::size_t(bytes), 'c');
        Bytes text(std::size_t(bytes) * 2 + 4);
        const int length = EVP_EncodeBlock(
            text.data(), reinterpret_cast<const unsigned char *>(raw.data()), bytes);
        return std::string(text.begin(), text.begin() + length);
    };
    EXPECT_NE(answerOf(key.get(), challengeOf(235).c_str()), "<none>");
    EXPECT_EQ(answerOf(key.get(), challengeOf(236).c_str()), "<none>");
    // The room holds 342 characters and the zero, or nothing is written.
    EXPECT_EQ(answerOf(key.get(), kChallenge, 342), "<none>");
    EXPECT_NE(answerOf(key.get(), kChallenge, 343), "<none>");
    // Challenges that do not decode.
    for (const char *bad : {"MDEyMzQ1Njc4OWFiY2RlZ", "MDEy!zQ1", "MDEy MzQ1", "=DEy"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(answerOf(key.get(), bad), "<none>");
    }
    EXPECT_EQ(rsa_key_answer_challenge(key.get(), nullptr, kLocalAddress, 4, kHardwareAddress, 6,
                                       nullptr, kAnswerRoom),
              -1);
}

} // namespace
