/*
 * Checks a Digest authorization header against the expected realm, nonce and uri and a password.
 * The header is cut into fields first; a missing or differing field ends the check before any
 * hashing. The expected response is then computed from the caller's values and the user name as
 * sent, and compared with the response in the header.
 */
#include "receiverview/airplay/digestauth.h"

#include "receiverview/airplay/md5.h"

#include <openssl/crypto.h>

#include <cstring>
#include <string>

namespace
{

std::string trimmedSpaces(const std::string &text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The quoted value of `piece` when it reads name="value"; false otherwise.
// The closing quote must be a character of its own: `name="` alone is not
// a field.
bool quotedField(const std::string &piece, const char *name, std::string *value)
{
    // For realm="r" the prefix takes 7 of the 9 characters, so the value is 9 - 7 - 1 = 1
    // character long.
    const std::string prefix = std::string(name) + "=\"";
    if (piece.size() < prefix.size() + 1 || piece.compare(0, prefix.size(), prefix) != 0 ||
        piece.back() != '"') {
        return false;
    }
    *value = piece.substr(prefix.size(), piece.size() - prefix.size() - 1);
    return true;
}

std::string md5Hex(const std::string &text)
{
    char hex[33];
    airplay::md5_hex(text.data(), text.size(), hex);
    return std::string(hex, 32);
}

} // namespace

int digest_auth_check(const char *realm, const char *password, const char *nonce,
                      const char *method, const char *uri, const char *authorization)
{
    static const char kScheme[] = "Digest";
    if (!realm || !password || !nonce || !method || !uri || !authorization ||
        std::strncmp(authorization, kScheme, sizeof(kScheme) - 1) != 0) {
        return 0;
    }
    const std::string rest(authorization + sizeof(kScheme) - 1);
    const char *const names[] = {"username", "realm", "nonce", "uri", "response"};
    std::string fields[5];
    bool present[5] = {};
    std::size_t start = 0;
    // The bound includes the size itself: after a trailing comma start equals it, and substr()
    // still accepts that and gives an empty piece.
    while (start <= rest.size()) {
        std::size_t comma = rest.find(',', start);
        if (comma == std::string::npos) {
            comma = rest.size();
        }
        const std::string piece = trimmedSpaces(rest.substr(start, comma - start));
        for (int i = 0; i < 5; ++i) {
            // A field given twice keeps its last value.
            if (quotedField(piece, names[i], &fields[i])) {
                present[i] = true;
            }
        }
        start = comma + 1;
    }
    for (const bool found : present) {
        if (!found) {
            return 0;
        }
    }
    const std::string &username = fields[0];
    if (fields[1] != realm || fields[2] != nonce || fields[3] != uri) {
        return 0;
    }
    const std::string ha1 = md5Hex(username + ":" + realm + ":" + password);
    const std::string ha2 = md5Hex(std::string(method) + ":" + fields[3]);
    const std::string expected = md5Hex(ha1 + ":" + nonce + ":" + ha2);
    const std::string &response = fields[4];
    // The sizes must match first, since the comparison reads 32 bytes from both. CRYPTO_memcmp
    // takes the same time wherever the first difference lies.
    return response.size() == expected.size() &&
                   CRYPTO_memcmp(response.data(), expected.data(), expected.size()) == 0
               ? 1
               : 0;
}
