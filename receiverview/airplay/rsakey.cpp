#include "receiverview/airplay/rsakey.h"

#include "receiverview/airplay/base64codec.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{

const char kBeginMarker[] = "-----BEGIN RSA PRIVATE KEY-----";
const char kEndMarker[] = "-----END RSA PRIVATE KEY-----";
constexpr int kMaxModulusBytes = 512;
// PKCS#1 v1.5: 00 01, at least eight FF bytes, 00, then the data.
constexpr int kPaddingOverhead = 11;
constexpr int kMinimumDataBytes = 32;

struct BigNumDeleter {
    void operator()(BIGNUM *number) const { BN_clear_free(number); }
};
using BigNumPtr = std::unique_ptr<BIGNUM, BigNumDeleter>;
struct BigNumContextDeleter {
    void operator()(BN_CTX *context) const { BN_CTX_free(context); }
};
using BigNumContextPtr = std::unique_ptr<BN_CTX, BigNumContextDeleter>;

// A byte buffer that is wiped before it is freed: it holds key material or
// the data that is about to be signed.
class SecretBytes
{
public:
    explicit SecretBytes(std::size_t size) : m_bytes(size, 0) {}
    ~SecretBytes() { OPENSSL_cleanse(m_bytes.data(), m_bytes.size()); }
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;

    unsigned char *data() { return m_bytes.data(); }
    int size() const { return static_cast<int>(m_bytes.size()); }
    void resize(int size) { m_bytes.resize(static_cast<std::size_t>(size)); }

private:
    std::vector<unsigned char> m_bytes;
};

// One INTEGER of the key: where its content starts and how long it is.
struct DerInteger {
    const unsigned char *bytes = nullptr;
    int length = 0;
};

// Reads the INTEGER at *offset, moving past it; false on any other form.
bool readInteger(const unsigned char *der, int end, int *offset, DerInteger *integer)
{
    int at = *offset;
    if (end - at < 2 || der[at] != 0x02) {
        return false;
    }
    const unsigned char first = der[at + 1];
    at += 2;
    int length = 0;
    if (first < 0x80) {
        length = first;
    } else if (first == 0x81 && end - at >= 1) {
        length = der[at];
        at += 1;
    } else if (first == 0x82 && end - at >= 2) {
        length = der[at] << 8 | der[at + 1];
        at += 2;
    } else {
        return false; // 0x80 (indefinite), 0x83 and longer, or cut short
    }
    if (length > end - at) {
        return false;
    }
    integer->bytes = der + at;
    integer->length = length;
    *offset = at + length;
    return true;
}

BigNumPtr toBigNum(const DerInteger &integer, bool secret)
{
    BigNumPtr number(BN_bin2bn(integer.bytes, integer.length, nullptr));
    if (number && secret) {
        BN_set_flags(number.get(), BN_FLG_CONSTTIME);
    }
    return number;
}

} // namespace

struct RsaKey {
    int length = 0;
    BigNumPtr modulus;
    BigNumPtr publicExponent;
    BigNumPtr privateExponent;
    BigNumPtr prime1;
    BigNumPtr prime2;
    BigNumPtr exponent1;
    BigNumPtr exponent2;
    BigNumPtr coefficient;
    Base64CodecPtr codec;

    bool hasCrt() const { return prime1 != nullptr; }
    // RSASP1: `block` (key-length bytes, big-endian) to the power of the
    // private exponent modulo the modulus, written back as key-length bytes.
    bool sign(unsigned char *block) const;
};

bool RsaKey::sign(unsigned char *block) const
{
    BigNumContextPtr context(BN_CTX_new());
    BigNumPtr message(BN_bin2bn(block, length, nullptr));
    BigNumPtr signature(BN_new());
    if (!context || !message || !signature) {
        return false;
    }
    BN_set_flags(message.get(), BN_FLG_CONSTTIME);
    if (hasCrt()) {
        // m1 = c^dP mod p, m2 = c^dQ mod q, h = qInv (m1 - m2) mod p,
        // s = m2 + h q.
        BigNumPtr m1(BN_new());
        BigNumPtr m2(BN_new());
        BigNumPtr reduced(BN_new());
        BigNumPtr h(BN_new());
        BigNumPtr product(BN_new());
        if (!m1 || !m2 || !reduced || !h || !product ||
            !BN_mod(reduced.get(), message.get(), prime1.get(), context.get()) ||
            !BN_mod_exp_mont_consttime(m1.get(), reduced.get(), exponent1.get(), prime1.get(),
                                       context.get(), nullptr) ||
            !BN_mod(reduced.get(), message.get(), prime2.get(), context.get()) ||
            !BN_mod_exp_mont_consttime(m2.get(), reduced.get(), exponent2.get(), prime2.get(),
                                       context.get(), nullptr) ||
            !BN_mod_sub(h.get(), m1.get(), m2.get(), prime1.get(), context.get()) ||
            !BN_mod_mul(h.get(), h.get(), coefficient.get(), prime1.get(), context.get()) ||
            !BN_mul(product.get(), h.get(), prime2.get(), context.get()) ||
            !BN_add(signature.get(), product.get(), m2.get())) {
            return false;
        }
    } else if (!BN_mod_exp_mont_consttime(signature.get(), message.get(), privateExponent.get(),
                                          modulus.get(), context.get(), nullptr)) {
        return false;
    }
    return BN_bn2binpad(signature.get(), block, length) == length;
}

RsaKey *rsa_key_create_der(const unsigned char *der, int length)
{
    if (!der || length < 4 || der[0] != 0x30 || der[1] != 0x82) {
        return nullptr;
    }
    const int sequenceLength = der[2] << 8 | der[3];
    if (sequenceLength + 4 != length) {
        return nullptr;
    }
    // Version, modulus, public and private exponent, then the five numbers
    // of the Chinese remainder form.
    DerInteger integers[9];
    int count = 0;
    int offset = 4;
    while (offset < length) {
        if (count == 9 || !readInteger(der, length, &offset, &integers[count])) {
            return nullptr;
        }
        ++count;
    }
    if (count < 4) {
        return nullptr;
    }
    const DerInteger &version = integers[0];
    if (version.length < 1 || (version.length > 1 && version.bytes[0] != 0)) {
        return nullptr;
    }
    const DerInteger &modulus = integers[1];
    if (modulus.length > kMaxModulusBytes || integers[2].length < 1 || integers[3].length < 1) {
        return nullptr;
    }
    int keyLength = modulus.length;
    for (int i = 0; i < modulus.length && modulus.bytes[i] == 0; ++i) {
        --keyLength;
    }
    if (keyLength < 1) {
        return nullptr;
    }
    RsaKeyPtr key(new (std::nothrow) RsaKey);
    if (!key) {
        return nullptr;
    }
    key->length = keyLength;
    key->modulus = toBigNum(modulus, false);
    key->publicExponent = toBigNum(integers[2], false);
    key->privateExponent = toBigNum(integers[3], true);
    key->codec.reset(base64_codec_create(nullptr, 0, 0));
    if (!key->modulus || !key->publicExponent || !key->privateExponent || !key->codec) {
        return nullptr;
    }
    if (count == 9) {
        key->prime1 = toBigNum(integers[4], true);
        key->prime2 = toBigNum(integers[5], true);
        key->exponent1 = toBigNum(integers[6], true);
        key->exponent2 = toBigNum(integers[7], true);
        key->coefficient = toBigNum(integers[8], true);
        if (!key->prime1 || !key->prime2 || !key->exponent1 || !key->exponent2 ||
            !key->coefficient) {
            return nullptr;
        }
    }
    return key.release();
}

RsaKey *rsa_key_create_pem(const char *pem, int length)
{
    if (!pem || length <= 0) {
        return nullptr;
    }
    const char *end = pem + length;
    const char *begin =
        std::search(pem, end, kBeginMarker, kBeginMarker + sizeof(kBeginMarker) - 1);
    if (begin == end) {
        return nullptr;
    }
    const char *text = begin + sizeof(kBeginMarker) - 1;
    const char *textEnd = std::search(text, end, kEndMarker, kEndMarker + sizeof(kEndMarker) - 1);
    if (textEnd == end) {
        return nullptr;
    }
    const Base64CodecPtr codec(base64_codec_create(nullptr, 0, 1));
    if (!codec) {
        return nullptr;
    }
    const int textLength = static_cast<int>(textEnd - text);
    SecretBytes der(static_cast<std::size_t>(base64_codec_decoded_room(textLength)));
    const int derLength =
        base64_codec_decode(codec.get(), der.data(), der.size(), text, textLength);
    if (derLength < 0) {
        return nullptr;
    }
    return rsa_key_create_der(der.data(), derLength);
}

void rsa_key_destroy(RsaKey *key)
{
    delete key;
}

int rsa_key_get_length(const RsaKey *key)
{
    return key->length;
}

int rsa_key_has_crt(const RsaKey *key)
{
    return key->hasCrt() ? 1 : 0;
}

int rsa_key_answer_challenge(const RsaKey *key, const char *challenge,
                             const unsigned char *localAddress, int localAddressLength,
                             const unsigned char *hardwareAddress, int hardwareAddressLength,
                             char *answer, int answerRoom)
{
    const int keyLength = key->length;
    if (!challenge || localAddressLength < 0 || hardwareAddressLength < 0 ||
        answerRoom < base64_codec_encoded_length(key->codec.get(), keyLength) + 1) {
        return -1;
    }
    const int challengeTextLength = static_cast<int>(std::strlen(challenge));
    SecretBytes data(static_cast<std::size_t>(base64_codec_decoded_room(challengeTextLength) +
                                              localAddressLength + hardwareAddressLength));
    const int challengeLength = base64_codec_decode(key->codec.get(), data.data(), data.size(),
                                                    challenge, challengeTextLength);
    if (challengeLength < 0) {
        return -1;
    }
    int dataLength = challengeLength;
    if (localAddressLength > 0) {
        std::memcpy(data.data() + dataLength, localAddress, std::size_t(localAddressLength));
        dataLength += localAddressLength;
    }
    if (hardwareAddressLength > 0) {
        std::memcpy(data.data() + dataLength, hardwareAddress, std::size_t(hardwareAddressLength));
        dataLength += hardwareAddressLength;
    }
    // The data is zero-filled to 32 bytes; the padding must keep its
    // eight FF bytes also then (only keys below 43 bytes could miss them).
    const int paddedLength = std::max(dataLength, kMinimumDataBytes);
    if (dataLength > keyLength - kPaddingOverhead || paddedLength > keyLength - kPaddingOverhead) {
        return -1;
    }
    SecretBytes block(static_cast<std::size_t>(keyLength));
    unsigned char *cursor = block.data();
    *cursor++ = 0x00;
    *cursor++ = 0x01;
    const int run = keyLength - 3 - paddedLength;
    std::memset(cursor, 0xFF, std::size_t(run));
    cursor += run;
    *cursor++ = 0x00;
    std::memcpy(cursor, data.data(), std::size_t(dataLength));
    // The zero fill up to 32 bytes is already there.
    if (!key->sign(block.data())) {
        return -1;
    }
    return base64_codec_encode(key->codec.get(), answer, answerRoom, block.data(), keyLength);
}
