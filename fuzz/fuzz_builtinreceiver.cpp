// The built-in receiver's readers of outside bytes. The first payload byte
// picks one (the rest of the payload is its input):
//
//   0  the session connection's bytes, through the request stream, whole and
//      cut where the input says: the same requests and the same end state
//   1  a key file's text, read as PEM and as DER, and the same bytes
//      wrapped as the PEM text of a key file: both readers agree
//   2  base64 text, decoded by the codec in each of its four forms and
//      encoded again; then answered as a sender's challenge with the key
//      made at start-up, the answer verified by OpenSSL's public-key
//      operation, and the same with that key in its form without the
//      Chinese remainder numbers
//   3  an Authorization header for the digest check, then (a line each) the
//      user name, password, realm, nonce, URI and method it is checked with
//
// A request's Authorization header is also given to the digest check.

#include "fuzz/fuzzenvironment.h"
#include "fuzz/fuzzinput.h"
#include "receiverview/airplay/base64codec.h"
#include "receiverview/airplay/digestauth.h"
#include "receiverview/airplay/rsakey.h"
#include "receiverview/airplay/rtsprequest.h"
#include "receiverview/airplay/rtsprequeststream.h"
#include "receiverview/airplay/servicekeyfile.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Bytes = std::vector<unsigned char>;

const unsigned char kIpv4Address[4] = {192, 168, 1, 20};
const unsigned char kIpv6Address[16] = {0xfe, 0x80, 0,    0,    0,    0,    0,    0,
                                        0x02, 0x11, 0x22, 0xff, 0xfe, 0x33, 0x44, 0x55};
const unsigned char kHardwareAddress[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
const char kChallenge[] = "MDEyMzQ1Njc4OWFiY2RlZg";
// The longest answer: a key of 512 bytes, and its terminating zero.
constexpr int kAnswerRoom = 683 + 1;

struct EvpPkeyDeleter {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyDeleter>;

// The key made at start-up, as the reader holds it with and without the
// Chinese remainder numbers, and as OpenSSL holds it to verify answers.
struct StartupKey {
    RsaKeyPtr crt;
    RsaKeyPtr plain;
    EvpPkeyPtr evp;
};
StartupKey s_key;

// ---- DER of a key without the Chinese remainder numbers -------------------

Bytes derLength(size_t length)
{
    if (length < 0x80) {
        return {static_cast<unsigned char>(length)};
    }
    if (length < 0x100) {
        return {0x81, static_cast<unsigned char>(length)};
    }
    return {0x82, static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)};
}

void appendInteger(Bytes *der, const BIGNUM *number)
{
    Bytes value(size_t(BN_num_bytes(number)) + 1, 0); // a leading zero keeps it positive
    BN_bn2bin(number, value.data() + 1);
    der->push_back(0x02);
    const Bytes length = derLength(value.size());
    der->insert(der->end(), length.begin(), length.end());
    der->insert(der->end(), value.begin(), value.end());
}

RsaKeyPtr plainKeyOf(const EVP_PKEY *key)
{
    BIGNUM *n = nullptr;
    BIGNUM *e = nullptr;
    BIGNUM *d = nullptr;
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n);
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e);
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_D, &d);
    RsaKeyPtr plain;
    if (n && e && d) {
        BIGNUM *zero = BN_new();
        Bytes body;
        appendInteger(&body, zero);
        appendInteger(&body, n);
        appendInteger(&body, e);
        appendInteger(&body, d);
        BN_free(zero);
        Bytes der = {0x30, 0x82, static_cast<unsigned char>(body.size() >> 8),
                     static_cast<unsigned char>(body.size())};
        der.insert(der.end(), body.begin(), body.end());
        plain.reset(rsa_key_create_der(der.data(), int(der.size())));
    }
    BN_free(n);
    BN_free(e);
    BN_clear_free(d);
    return plain;
}

// ---- 0: the request stream ------------------------------------------------

struct Parsed {
    std::string method;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    bool operator==(const Parsed &other) const
    {
        return method == other.method && url == other.url && headers == other.headers &&
               body == other.body;
    }
};

struct Outcome {
    std::vector<Parsed> requests;
    RtspRequestStream::Result result = RtspRequestStream::NeedMore;
    bool partial = false;
    std::string reason;

    bool operator==(const Outcome &other) const
    {
        return requests == other.requests && result == other.result && partial == other.partial &&
               reason == other.reason;
    }
};

bool record(void *context, RtspRequest *request)
{
    Parsed parsed;
    const char *method = rtsp_request_get_method(request);
    const char *url = rtsp_request_get_url(request);
    FUZZ_CHECK(method && url, "a request without its request line");
    parsed.method = method;
    parsed.url = url;
    const int count = rtsp_request_get_header_count(request);
    FUZZ_CHECK(count >= 0 && count <= kRtspMaxHeaders, "more headers than the limit");
    for (int i = 0; i < count; ++i) {
        const char *name = rtsp_request_get_header_name(request, i);
        const char *value = rtsp_request_get_header_value(request, i);
        FUZZ_CHECK(name && value && *name, "a header without a name");
        // A value that a response echoes must not be able to split it.
        FUZZ_CHECK(!std::strpbrk(name, ":\r\n") && !std::strpbrk(value, "\r\n"),
                   "a header holds a line end or its colon");
        parsed.headers.emplace_back(name, value);
    }
    FUZZ_CHECK(!rtsp_request_get_header_name(request, count), "a header past the count");
    int length = -1;
    const char *body = rtsp_request_get_data(request, &length);
    FUZZ_CHECK(length >= 0 && length <= kRtspMaxBodyBytes && (length == 0) == (body == nullptr),
               "a body past its limit");
    parsed.body.assign(body ? body : "", size_t(length));
    const char *declared = rtsp_request_get_header(request, "content-length");
    FUZZ_CHECK(declared ? std::strtoll(declared, nullptr, 10) == length : length == 0,
               "a body of another length than declared");
    if (const char *authorization = rtsp_request_get_header(request, "Authorization")) {
        digest_auth_check("raop", "s3cret", "0f1e2d3c4b5a6978", method, url, authorization);
    }
    static_cast<std::vector<Parsed> *>(context)->push_back(std::move(parsed));
    return true;
}

Outcome parseStream(const QList<QByteArray> &pieces)
{
    Outcome outcome;
    RtspRequestStream stream;
    for (const QByteArray &piece : pieces) {
        outcome.result = stream.feed(piece.constData(), piece.size(), record, &outcome.requests);
        if (outcome.result != RtspRequestStream::NeedMore) {
            break;
        }
    }
    outcome.partial = stream.hasPartialRequest();
    if (outcome.result == RtspRequestStream::ParseError) {
        FUZZ_CHECK(stream.errorReason() && !outcome.partial, "a parse error without its reason");
        outcome.reason = stream.errorReason();
    }
    return outcome;
}

// ---- 1: key files ---------------------------------------------------------

std::string answerOf(const RsaKey *key, const char *challenge, const unsigned char *address,
                     int addressLength)
{
    std::vector<char> answer(kAnswerRoom, '\x7f');
    const int length = rsa_key_answer_challenge(key, challenge, address, addressLength,
                                                kHardwareAddress, 6, answer.data(), kAnswerRoom);
    if (length < 0) {
        FUZZ_CHECK(answer[0] == '\x7f', "something written without an answer");
        return std::string();
    }
    FUZZ_CHECK(int(std::strlen(answer.data())) == length, "an answer of another length");
    return std::string(answer.data(), size_t(length));
}

void checkKey(const RsaKey *key)
{
    if (!key) {
        return;
    }
    const int length = rsa_key_get_length(key);
    FUZZ_CHECK(length >= 1 && length <= 512, "a key length outside 1..512 bytes");
    const std::string answer = answerOf(key, kChallenge, kIpv4Address, 4);
    if (!answer.empty()) {
        const Base64CodecPtr bare(base64_codec_create(nullptr, 0, 0));
        FUZZ_CHECK(int(answer.size()) == base64_codec_encoded_length(bare.get(), length),
                   "an answer not of the key's length");
    }
}

QByteArray asPemFile(const QByteArray &der)
{
    QByteArray pem = "-----BEGIN RSA PRIVATE KEY-----\n";
    const QByteArray text = der.toBase64();
    for (int at = 0; at < text.size(); at += 64) {
        pem += text.mid(at, 64) + '\n';
    }
    return pem + "-----END RSA PRIVATE KEY-----\n";
}

void readKey(const QByteArray &bytes)
{
    const RsaKeyPtr fromPem(rsa_key_create_pem(bytes.constData(), bytes.size()));
    checkKey(fromPem.get());
    const auto *der = reinterpret_cast<const unsigned char *>(bytes.constData());
    const RsaKeyPtr fromDer(rsa_key_create_der(der, bytes.size()));
    checkKey(fromDer.get());
    const QByteArray pem = asPemFile(bytes);
    const RsaKeyPtr wrapped(rsa_key_create_pem(pem.constData(), pem.size()));
    FUZZ_CHECK(bool(wrapped) == bool(fromDer), "the PEM and the DER reader disagree");
    if (wrapped && fromDer) {
        FUZZ_CHECK(rsa_key_get_length(wrapped.get()) == rsa_key_get_length(fromDer.get()) &&
                       rsa_key_has_crt(wrapped.get()) == rsa_key_has_crt(fromDer.get()),
                   "the PEM and the DER reader read another key");
        FUZZ_CHECK(answerOf(wrapped.get(), kChallenge, kIpv4Address, 4) ==
                       answerOf(fromDer.get(), kChallenge, kIpv4Address, 4),
                   "the PEM and the DER key answer differently");
    }
}

// ---- 2: base64 and the challenge ------------------------------------------

void checkCodecs(const QByteArray &text)
{
    for (const int usePadding : {0, 1}) {
        for (const int skipSpaces : {0, 1}) {
            const Base64CodecPtr codec(base64_codec_create(nullptr, usePadding, skipSpaces));
            FUZZ_CHECK(codec, "no codec of the standard alphabet");
            const int room = base64_codec_decoded_room(text.size());
            Bytes out(size_t(room) + 1);
            const int length =
                base64_codec_decode(codec.get(), out.data(), room, text.constData(), text.size());
            FUZZ_CHECK(length >= -1 && length <= room, "decoded past the room it asked for");
            if (length < 0) {
                continue;
            }
            out.resize(size_t(length));
            // Exactly the room it needs is enough; a byte less is refused.
            Bytes exact(static_cast<size_t>(length));
            FUZZ_CHECK(base64_codec_decode(codec.get(), exact.data(), length, text.constData(),
                                           text.size()) == length &&
                           exact == out,
                       "decoded differently into its exact room");
            if (length > 0) {
                Bytes less(static_cast<size_t>(length - 1));
                FUZZ_CHECK(base64_codec_decode(codec.get(), less.data(), length - 1,
                                               text.constData(), text.size()) == -1,
                           "decoded into too little room");
            }
            // Encoded again, the bytes decode as they were.
            const int textLength = base64_codec_encoded_length(codec.get(), length);
            std::vector<char> again(size_t(textLength) + 1);
            FUZZ_CHECK(base64_codec_encode(codec.get(), again.data(), textLength + 1, out.data(),
                                           length) == textLength &&
                           int(std::strlen(again.data())) == textLength,
                       "encoded to another length than it said");
            Bytes back(size_t(base64_codec_decoded_room(textLength)));
            const int backLength = base64_codec_decode(codec.get(), back.data(), int(back.size()),
                                                       again.data(), textLength);
            back.resize(size_t(std::max(backLength, 0)));
            FUZZ_CHECK(backLength == length && back == out, "bytes did not come back");
        }
    }
}

// What a verified answer must hold: challenge and addresses, zero-filled to
// 32 bytes.
Bytes signedData(const std::string &challenge, const unsigned char *address, int addressLength)
{
    const Base64CodecPtr codec(base64_codec_create(nullptr, 0, 0));
    Bytes data(size_t(base64_codec_decoded_room(int(challenge.size()))));
    const int length = base64_codec_decode(codec.get(), data.data(), int(data.size()),
                                           challenge.data(), int(challenge.size()));
    if (length < 0) {
        return Bytes();
    }
    data.resize(size_t(length));
    data.insert(data.end(), address, address + addressLength);
    data.insert(data.end(), kHardwareAddress, kHardwareAddress + 6);
    if (data.size() < 32) {
        data.resize(32, 0);
    }
    return data;
}

Bytes recovered(const std::string &answer)
{
    std::string padded = answer;
    while (padded.size() % 4 != 0) {
        padded += '=';
    }
    Bytes signature(padded.size() / 4 * 3);
    const int decoded =
        EVP_DecodeBlock(signature.data(), reinterpret_cast<const unsigned char *>(padded.data()),
                        int(padded.size()));
    FUZZ_CHECK(decoded >= 0, "an answer that is not base64");
    signature.resize(size_t(decoded) - (padded.size() - answer.size()));
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new(s_key.evp.get(), nullptr), EVP_PKEY_CTX_free);
    Bytes data(512);
    size_t length = data.size();
    if (!context || EVP_PKEY_verify_recover_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_verify_recover(context.get(), data.data(), &length, signature.data(),
                                signature.size()) != 1) {
        return Bytes();
    }
    data.resize(length);
    return data;
}

void answerChallenge(const QByteArray &text)
{
    const std::string challenge(text.constData()); // a header value ends at a NUL
    const bool ipv6 = text.size() % 2 == 1;
    const unsigned char *address = ipv6 ? kIpv6Address : kIpv4Address;
    const int addressLength = ipv6 ? 16 : 4;
    const Bytes expected = signedData(challenge, address, addressLength);
    const std::string answer = answerOf(s_key.crt.get(), challenge.c_str(), address, addressLength);
    // 256 bytes less 11 of padding: the most a 2048-bit key signs.
    const bool fits = !expected.empty() && expected.size() <= 245;
    FUZZ_CHECK(answer.empty() != fits, "a challenge answered or refused wrongly");
    if (answer.empty()) {
        return;
    }
    FUZZ_CHECK(answer.size() == 342, "an answer not of 342 characters");
    FUZZ_CHECK(recovered(answer) == expected, "an answer that does not verify");
    FUZZ_CHECK(answerOf(s_key.plain.get(), challenge.c_str(), address, addressLength) == answer,
               "the two forms of the key answer differently");
    char small[342];
    FUZZ_CHECK(rsa_key_answer_challenge(s_key.crt.get(), challenge.c_str(), address, addressLength,
                                        kHardwareAddress, 6, small, sizeof(small)) == -1,
               "an answer without room for its terminating zero");
}

// ---- 3: the digest check --------------------------------------------------

std::string md5Hex(const std::string &text)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

void checkDigest(const QByteArray &payload)
{
    const QList<QByteArray> lines = payload.split('\n');
    // Each as the C text the check is given: up to a NUL.
    const auto line = [&lines](int index, const char *otherwise) {
        return index < lines.size() ? std::string(lines[index].constData()) : otherwise;
    };
    const std::string header = line(0, "");
    const std::string username = line(1, "iPad");
    const std::string password = line(2, "s3cret");
    const std::string realm = line(3, "raop");
    const std::string nonce = line(4, "0f1e2d3c4b5a69788796a5b4c3d2e1f0");
    const std::string uri = line(5, "rtsp://192.168.1.20/3412");
    const std::string method = line(6, "SETUP");
    const auto check = [&](const std::string &authorization, const std::string &withPassword,
                           const std::string &withNonce, const std::string &withMethod,
                           const std::string &withUri) {
        const int result =
            digest_auth_check(realm.c_str(), withPassword.c_str(), withNonce.c_str(),
                              withMethod.c_str(), withUri.c_str(), authorization.c_str());
        FUZZ_CHECK(result == 0 || result == 1, "a digest result other than 0 and 1");
        return result == 1;
    };

    // A header that passes binds password, nonce, method and URI.
    if (check(header, password, nonce, method, uri)) {
        FUZZ_CHECK(!check(header, password + "x", nonce, method, uri), "any password passes");
        FUZZ_CHECK(!check(header, password, nonce + "x", method, uri), "any nonce passes");
        FUZZ_CHECK(!check(header, password, nonce, method + "x", uri), "any method passes");
        FUZZ_CHECK(!check(header, password, nonce, method, uri + "x"), "any URI passes");
    }

    // The header a sender writes for these fields passes, in any field
    // order; a response with one digit changed does not. Commas split the
    // header, so fields holding one cannot be written.
    for (const std::string *field : {&username, &realm, &nonce, &uri}) {
        if (field->find(',') != std::string::npos) {
            return;
        }
    }
    const std::string response = md5Hex(md5Hex(username + ":" + realm + ":" + password) + ":" +
                                        nonce + ":" + md5Hex(method + ":" + uri));
    std::string wrong = response;
    wrong[0] = wrong[0] == '0' ? '1' : '0';
    for (const std::string &answer : {response, wrong}) {
        const std::string written = "Digest username=\"" + username + "\", realm=\"" + realm +
                                    "\", nonce=\"" + nonce + "\", uri=\"" + uri +
                                    "\", response=\"" + answer + "\"";
        const std::string reordered = "Digest response=\"" + answer + "\",uri=\"" + uri +
                                      "\" ,  nonce=\"" + nonce + "\",realm=\"" + realm +
                                      "\",username=\"" + username + "\"";
        const bool expected = answer == response;
        FUZZ_CHECK(check(written, password, nonce, method, uri) == expected &&
                       check(reordered, password, nonce, method, uri) == expected,
                   "a written digest header read wrongly");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzEnvironment::setUp();
    const QByteArray pem = ServiceKeyFile::generatePem();
    s_key.crt.reset(rsa_key_create_pem(pem.constData(), pem.size()));
    BIO *bio = BIO_new_mem_buf(pem.constData(), pem.size());
    s_key.evp.reset(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    if (s_key.evp) {
        s_key.plain = plainKeyOf(s_key.evp.get());
    }
    if (!s_key.crt || !s_key.plain || !s_key.evp || !rsa_key_has_crt(s_key.crt.get()) ||
        rsa_key_has_crt(s_key.plain.get())) {
        std::fprintf(stderr, "no start-up key for the challenge answers\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input = FuzzInput::parse(data, size);
    if (input.payload.isEmpty()) {
        return 0;
    }
    const int reader = input.takeFirstByte() % 4;
    switch (reader) {
    case 0:
        input.sameWholeAndCut(parseStream, "the requests changed with a cut");
        break;
    case 1:
        readKey(input.payload);
        break;
    case 2:
        checkCodecs(input.payload);
        answerChallenge(input.payload);
        break;
    case 3:
        checkDigest(input.payload);
        break;
    }
    return 0;
}
