#pragma once

#include <memory>

// The built-in receiver's RSA private key and the one thing it does: answer
// a sender's "Apple-Challenge" by signing the challenge, the connection's
// local address and the service's hardware address.
//
// The key is read from PEM text of the PKCS#1 form:
//
//   -----BEGIN RSA PRIVATE KEY-----
//   base64 lines (white space anywhere is dropped, padding optional)
//   -----END RSA PRIVATE KEY-----
//
// whose DER must be one SEQUENCE with a two-byte length (30 82 hh ll, and
// exactly hhll + 4 bytes in all) of INTEGERs (02, then a length below 0x80,
// or 81 and one byte, or 82 and two bytes): the version (one byte, or a
// leading zero byte), modulus, public and private exponent, and optionally
// prime 1, prime 2, exponent 1, exponent 2 and coefficient, which are used
// (the Chinese remainder form) only when all five are present. The modulus
// may hold at most 512 bytes.
//
// A key is immutable after creation: any thread may use it. Its numbers are
// wiped when it is destroyed.
struct RsaKey;

// Return none on any error (missing markers, base64 or DER errors, a missing
// modulus or exponent) or when memory runs out.
RsaKey *rsa_key_create_pem(const char *pem, int length);
RsaKey *rsa_key_create_der(const unsigned char *der, int length);
void rsa_key_destroy(RsaKey *key);

// The modulus length in bytes, leading zero bytes not counted.
int rsa_key_get_length(const RsaKey *key);
int rsa_key_has_crt(const RsaKey *key);

// The answer to a challenge (base64 text, padding optional): the challenge
// bytes, then the local address and the hardware address, padded as a
// PKCS#1 v1.5 signature block (type 1) with the data zero-filled to at least
// 32 bytes, signed with the private key (RSASP1, constant-time
// exponentiation: any peer chooses the data) and written as base64 without
// padding (342 characters for a 2048-bit key).
//
// Writes the text and a terminating zero into `answer` (room for
// `answerRoom` characters) and returns its length; -1 (nothing written)
// when the room is too small, the challenge does not decode, or the data
// does not fit into the key length less 11 bytes.
int rsa_key_answer_challenge(const RsaKey *key, const char *challenge,
                             const unsigned char *localAddress, int localAddressLength,
                             const unsigned char *hardwareAddress, int hardwareAddressLength,
                             char *answer, int answerRoom);

struct RsaKeyDeleter {
    void operator()(RsaKey *key) const { rsa_key_destroy(key); }
};
using RsaKeyPtr = std::unique_ptr<RsaKey, RsaKeyDeleter>;
