// The built-in receiver's digest check, against responses computed with
// Qt's MD5.

#include "receiverview/airplay/digestauth.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <string>

namespace
{

const char kRealm[] = "airplay";
const char kPassword[] = "s3cret";
const char kNonce[] = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
const char kMethod[] = "SETUP";
const char kUri[] = "rtsp://192.168.1.20/3412";

// Gives 32 lower-case hex digits, since toHex() writes lower case. The upper-case and cut-short
// cases below depend on both the case and the length.
std::string md5Hex(const std::string &text)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

// Builds the digest form without qop: MD5 of HA1, nonce and HA2 joined by colons, with no client
// nonce or counter. Realm, nonce and uri are fixed, so a failing case can vary the user name, the
// password or the method and still get a well-formed response.
std::string expectedResponse(const std::string &username, const std::string &password,
                             const std::string &method)
{
    const std::string ha1 = md5Hex(username + ":" + kRealm + ":" + password);
    const std::string ha2 = md5Hex(method + ":" + kUri);
    return md5Hex(ha1 + ":" + kNonce + ":" + ha2);
}

// The defaults let a case change one field of the header while the response stays computed from
// the constants, so the mismatch lies in that field alone.
std::string header(const std::string &response, const std::string &realm = kRealm,
                   const std::string &nonce = kNonce, const std::string &uri = kUri)
{
    return "Digest username=\"iPad\", realm=\"" + realm + "\", nonce=\"" + nonce + "\", uri=\"" +
           uri + "\", response=\"" + response + "\"";
}

// Compares with 1 exactly, so that another non-zero result, such as a negative error code, would
// not count as a pass.
bool check(const std::string &authorization)
{
    return digest_auth_check(kRealm, kPassword, kNonce, kMethod, kUri, authorization.c_str()) == 1;
}

TEST(DigestAuth, Passes)
{
    const std::string response = expectedResponse("iPad", kPassword, kMethod);
    EXPECT_TRUE(check(header(response)));
    // Field order and spacing around the commas do not matter.
    EXPECT_TRUE(check("Digest   response=\"" + response + "\",uri=\"" + kUri + "\" ,  nonce=\"" +
                      kNonce + "\",realm=\"airplay\",username=\"iPad\", algorithm=\"MD5\""));
    // An empty user name is still a user name.
    EXPECT_TRUE(check("Digest username=\"\", realm=\"airplay\", nonce=\"" + std::string(kNonce) +
                      "\", uri=\"" + kUri + "\", response=\"" +
                      expectedResponse("", kPassword, kMethod) + "\""));
}

TEST(DigestAuth, Fails)
{
    const std::string response = expectedResponse("iPad", kPassword, kMethod);
    // The cases cut this header by position: substr(6) drops the word "Digest", substr(0, 7) keeps
    // it with its space. The lone-quote case carries the response for an empty user name, so it
    // would pass if the parser read a single quote as an empty value. The last case sends 31 of
    // the 32 digits.
    const std::string good = header(response);
    const struct {
        const char *label;
        std::string authorization;
    } cases[] = {
        {"empty", ""},
        {"not Digest", "Basic aVBhZDpzM2NyZXQ="},
        {"lower-case scheme", "digest" + good.substr(6)},
        {"username missing", good.substr(0, 7) + good.substr(good.find("realm"))},
        {"response missing", good.substr(0, good.find(", response"))},
        {"nonce unquoted",
         "Digest username=\"iPad\", realm=\"airplay\", nonce=" + std::string(kNonce) + ", uri=\"" +
             kUri + "\", response=\"" + response + "\""},
        {"a lone quote as the value",
         "Digest username=\", realm=\"airplay\", nonce=\"" + std::string(kNonce) + "\", uri=\"" +
             kUri + "\", response=\"" + expectedResponse("", kPassword, kMethod) + "\""},
        {"another realm", header(response, "other")},
        {"another nonce", header(response, kRealm, "00000000000000000000000000000000")},
        {"another uri", header(response, kRealm, kNonce, "rtsp://192.168.1.20/1")},
        {"wrong response", header(expectedResponse("iPad", "guess", kMethod))},
        {"response of another method", header(expectedResponse("iPad", kPassword, "OPTIONS"))},
        {"upper-case response",
         header(QByteArray::fromStdString(response).toUpper().toStdString())},
        {"response cut short", header(response.substr(0, 31))},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.label);
        EXPECT_FALSE(check(entry.authorization));
    }
    // A missing header has to give 0 itself. It is called directly because check() takes a
    // std::string, which cannot stand for a null pointer.
    EXPECT_EQ(digest_auth_check(kRealm, kPassword, kNonce, kMethod, kUri, nullptr), 0);
}

} // namespace
