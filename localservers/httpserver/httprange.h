#pragma once

#include <cstdint>

// A Range header against a file of `size` bytes. Pure.
//
//   "bytes=100-199"  bytes 100 to 199, the last byte clamped to the end
//   "bytes=100-"     from byte 100 to the end
//   "bytes=-100"     the last 100 bytes (the whole file when it is shorter)
//
// A first byte at or past the end, a last byte before the first, and a
// suffix of nothing cannot be satisfied (416). Lists of ranges, other units
// and text that fits none of the forms are ignored: the whole file goes out.
struct ByteRange {
    enum class Kind {
        WholeFile,
        Partial,
        Unsatisfiable,
    };
    Kind kind = Kind::WholeFile;
    uint64_t first = 0;
    uint64_t length = 0;
};

ByteRange parseByteRange(const char *header, uint64_t size);
