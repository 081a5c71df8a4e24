#pragma once

#include <QString>

#include <cstdint>

// Values of the receiver protocol that this client and the receiver must
// agree on. Each one MUST equal the receiver's value: changing one here
// without changing the receiver breaks connections to every receiver.
namespace ProtocolConstants
{

// The receiver's text channel; fixed, not in the port table.
constexpr quint16 kTextChannelPort = 8121;

// Letter codes: v = value of the 8 letters (A = 0 .. Z = 25, first letter
// most significant); the address is (kLetterCodeOffset - v) mod 2^32.
// Must equal the receiver's offset. Not smaller than 26^8 - 1.
constexpr std::int64_t kLetterCodeOffset = 208827064575LL;

// PINs: the last two octets of the address are (kPinCodeOffset - pin) mod
// 65536. Must equal the receiver's offset. Not smaller than 999999.
constexpr std::int32_t kPinCodeOffset = 999999;

// The product-family word: the argument of the password-configuration query
// (lower case) and the last field of the file-server authorisation (as is).
// Must equal what the receiver expects.
inline QString productFamilyWordLower()
{
    return QStringLiteral("ovela");
}
inline QString productFamilyWord()
{
    return QStringLiteral("Ovela");
}

// The account word of the file-server authorisation ("auth"): four lower-case
// letters that the receiver checks. It is a credential, so it is read from
// the setting "auth_account_word" of settings.ini; the default must equal the
// receiver's built-in word.
constexpr const char *kDefaultAuthAccountWord = "kvrn";
QString authAccountWord();

} // namespace ProtocolConstants
