#pragma once

#include <memory>

// Base64 (RFC 4648) with two options of the built-in receiver's own:
//
// - padding: encoding writes "=" padding only with it. Decoding without it
//   completes a length that leaves 2 or 3 over a multiple of 4 with "==" or
//   "="; one character over is an error. Either way the length must then be
//   a multiple of 4, "=" may not stand in the first two places of a group of
//   four, and the first "=" ends the data.
// - white space: decoding first drops spaces, tabs and line ends.
//
// A codec is immutable after creation: any thread may use it.
struct Base64Codec;

// alphabet: 64 characters, none of them CR, LF or "="; none means the
// standard alphabet. Returns none for a bad alphabet or when memory runs out.
Base64Codec *base64_codec_create(const char *alphabet, int usePadding, int skipSpaces);
void base64_codec_destroy(Base64Codec *codec);

// The text length of `length` bytes, without the terminating zero.
int base64_codec_encoded_length(const Base64Codec *codec, int length);
// Writes the text and a terminating zero into `out` (room for `outRoom`
// characters). Returns the text length, or -1 when it does not fit.
int base64_codec_encode(const Base64Codec *codec, char *out, int outRoom, const unsigned char *data,
                        int length);
// Room that decoding `length` characters may need at most.
int base64_codec_decoded_room(int length);
// Writes the bytes into `out` (room for `outRoom` bytes). Returns their
// count, or -1 for bad text or too little room.
int base64_codec_decode(const Base64Codec *codec, unsigned char *out, int outRoom, const char *text,
                        int length);

struct Base64CodecDeleter {
    void operator()(Base64Codec *codec) const { base64_codec_destroy(codec); }
};
using Base64CodecPtr = std::unique_ptr<Base64Codec, Base64CodecDeleter>;
