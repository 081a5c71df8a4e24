#pragma once

#include <cstddef>
#include <cstdint>

// MD5 (RFC 1321) for the built-in receiver's connection nonce and digest
// check. The three functions keep their customary names but live in a
// namespace: as exported C symbols of the executable they would stand in for
// libcrypto's own MD5_Init/MD5_Update/MD5_Final, which OpenSSL itself calls
// on its own, differently laid out context.
namespace airplay
{

struct MD5_CTX {
    std::uint32_t state[4];
    std::uint32_t count[2]; // bits taken in, low word first
    unsigned char buffer[64];
};

void MD5_Init(MD5_CTX *context);
void MD5_Update(MD5_CTX *context, const void *data, std::size_t length);
// Writes the 16-byte digest and wipes the context.
void MD5_Final(unsigned char digest[16], MD5_CTX *context);

// The digest of one buffer written as 32 lower-case hexadecimal digits and a
// terminating zero.
void md5_hex(const void *data, std::size_t length, char hex[33]);

} // namespace airplay
