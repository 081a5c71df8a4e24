/*
 * Converts bytes to Base64 text and back with a codec that holds the alphabet and its reverse
 * table. Creation checks the alphabet and fills both tables; encoding and decoding then only read
 * them. Callers can size their buffers with the two length functions, since both conversions
 * return -1 rather than write past the given room.
 */
#include "receiverview/airplay/base64codec.h"

#include <cstring>
#include <new>
#include <string>

namespace
{
const char kStandardAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
} // namespace

struct Base64Codec {
    char alphabet[64];
    signed char values[256]; // -1: not in the alphabet
    bool usePadding = false;
    bool skipSpaces = false;
};

Base64Codec *base64_codec_create(const char *alphabet, int usePadding, int skipSpaces)
{
    if (!alphabet) {
        alphabet = kStandardAlphabet;
    }
    // Exactly 64 characters are needed, because the copy below takes 64 bytes without looking for
    // the end. "=" is barred since decoding reads it as the end of the data.
    if (std::strlen(alphabet) != 64 || std::strpbrk(alphabet, "\r\n=")) {
        return nullptr;
    }
    auto *codec = new (std::nothrow) Base64Codec;
    if (!codec) {
        return nullptr;
    }
    std::memcpy(codec->alphabet, alphabet, 64);
    std::memset(codec->values, -1, sizeof(codec->values));
    for (int i = 0; i < 64; ++i) {
        // The index goes through unsigned char because a plain char above 127 may be negative.
        codec->values[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    }
    codec->usePadding = usePadding != 0;
    codec->skipSpaces = skipSpaces != 0;
    return codec;
}

void base64_codec_destroy(Base64Codec *codec)
{
    delete codec;
}

int base64_codec_encoded_length(const Base64Codec *codec, int length)
{
    if (length <= 0) {
        return 0;
    }
    if (codec->usePadding) {
        return 4 * ((length + 2) / 3);
    }
    // Without padding, 1 byte left over takes 2 characters and 2 bytes take 3: 4 bytes give 4 + 2
    // = 6, against 8 with padding.
    const int rest = length % 3;
    return 4 * (length / 3) + (rest == 0 ? 0 : rest + 1);
}

int base64_codec_encode(const Base64Codec *codec, char *out, int outRoom, const unsigned char *data,
                        int length)
{
    length = length < 0 ? 0 : length;
    const int textLength = base64_codec_encoded_length(codec, length);
    // The extra place is for the terminating zero, which the returned length leaves out.
    if (outRoom < textLength + 1) {
        return -1;
    }
    char *cursor = out;
    for (int i = 0; i < length; i += 3) {
        const int left = length - i;
        // Missing bytes count as zero bits. The single byte 77 gives the group 0x4D0000 and the
        // indexes 19 and 16, "TQ" in the standard alphabet.
        const unsigned group = unsigned(data[i]) << 16 |
                               (left > 1 ? unsigned(data[i + 1]) << 8 : 0) |
                               (left > 2 ? unsigned(data[i + 2]) : 0);
        *cursor++ = codec->alphabet[(group >> 18) & 63];
        *cursor++ = codec->alphabet[(group >> 12) & 63];
        if (left > 1) {
            *cursor++ = codec->alphabet[(group >> 6) & 63];
        } else if (codec->usePadding) {
            *cursor++ = '=';
        }
        if (left > 2) {
            *cursor++ = codec->alphabet[group & 63];
        } else if (codec->usePadding) {
            *cursor++ = '=';
        }
    }
    *cursor = '\0';
    return static_cast<int>(cursor - out);
}

int base64_codec_decoded_room(int length)
{
    // Rounds up, with a spare group for multiples of 4: 6 unpadded characters decode to 4 bytes
    // and get room for 6.
    return length <= 0 ? 0 : (length / 4 + 1) * 3;
}

int base64_codec_decode(const Base64Codec *codec, unsigned char *out, int outRoom, const char *text,
                        int length)
{
    if (length < 0) {
        return -1;
    }
    std::string input;
    try {
        // The two more places hold the padding that may be added below.
        input.reserve(static_cast<std::size_t>(length) + 2);
        for (int i = 0; i < length; ++i) {
            if (!codec->skipSpaces || !isSpace(text[i])) {
                input.push_back(text[i]);
            }
        }
        if (!codec->usePadding) {
            switch (input.size() % 4) {
            case 1:
                // One character carries 6 bits, too few for a byte.
                return -1;
            case 2:
                input += "==";
                break;
            case 3:
                input += '=';
                break;
            default:
                break;
            }
        }
    } catch (const std::bad_alloc &) {
        return -1;
    }
    if (input.size() % 4 != 0) {
        return -1;
    }
    int written = 0;
    for (std::size_t group = 0; group < input.size(); group += 4) {
        int values[4];
        int count = 0;
        for (; count < 4; ++count) {
            const char c = input[group + std::size_t(count)];
            if (c == '=') {
                break;
            }
            values[count] = codec->values[static_cast<unsigned char>(c)];
            if (values[count] < 0) {
                return -1;
            }
        }
        if (count < 2) {
            return -1; // "=" in the first two places of a group
        }
        // 2, 3 or 4 characters give 1, 2 or 3 bytes. The room is checked group by group, so on -1
        // the bytes of earlier groups may already be in out.
        const int bytes = count - 1;
        if (written + bytes > outRoom) {
            return -1;
        }
        const unsigned bits = unsigned(values[0]) << 18 | unsigned(values[1]) << 12 |
                              (count > 2 ? unsigned(values[2]) << 6 : 0) |
                              (count > 3 ? unsigned(values[3]) : 0);
        out[written++] = static_cast<unsigned char>(bits >> 16);
        if (bytes > 1) {
            out[written++] = static_cast<unsigned char>(bits >> 8);
        }
        if (bytes > 2) {
            out[written++] = static_cast<unsigned char>(bits);
        }
        if (count < 4) {
            break; // "=" ends the data
        }
    }
    return written;
}
