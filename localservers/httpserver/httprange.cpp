/*
 * Turns the text of a Range header and a file size into a first byte and a length. The parser
 * moves one pointer through the header, and each early return before the numbers are judged leaves
 * the default WholeFile result, whose length stays 0: the caller must use its own size then.
 */
#include "localservers/httpserver/httprange.h"

#include "core/asciitext.h"

#include <cstring>

namespace
{

// Decimal digits, saturating at the largest value; false when there are none.
bool readNumber(const char **text, uint64_t *value)
{
    const char *p = *text;
    uint64_t number = 0;
    while (AsciiText::isDigit(*p)) {
        const uint64_t digit = static_cast<uint64_t>(*p - '0');
        // Tested before multiplying, because the product could wrap to a small number. Once
        // saturated, the value stays there for all further digits.
        number = number > (UINT64_MAX - digit) / 10 ? UINT64_MAX : number * 10 + digit;
        ++p;
    }
    const bool any = p != *text;
    *text = p;
    *value = number;
    return any;
}

void skipBlanks(const char **text)
{
    while (**text == ' ' || **text == '\t') {
        ++*text;
    }
}

} // namespace

ByteRange parseByteRange(const char *header, uint64_t size)
{
    ByteRange range;
    if (header == nullptr) {
        return range;
    }
    const char *p = header;
    skipBlanks(&p);
    if (strncmp(p, "bytes=", 6) != 0 || strchr(p, ',') != nullptr) {
        return range;
    }
    p += 6;
    skipBlanks(&p);

    uint64_t first = 0;
    uint64_t last = 0;
    const bool hasFirst = readNumber(&p, &first);
    if (*p != '-') {
        return range;
    }
    ++p;
    const bool hasLast = readNumber(&p, &last);
    skipBlanks(&p);
    if (*p != '\0' || (!hasFirst && !hasLast)) {
        return range;
    }

    if (!hasFirst) {
        if (last == 0 || size == 0) {
            range.kind = ByteRange::Kind::Unsatisfiable;
            return range;
        }
        range.kind = ByteRange::Kind::Partial;
        // For the last 100 bytes of 1000, length is 100 and first is 900; a file of 40 bytes gives
        // 40 and 0.
        range.length = last < size ? last : size;
        range.first = size - range.length;
        return range;
    }
    // An empty file always ends here, as no first byte lies below size 0; this keeps size - 1
    // below from wrapping.
    if (first >= size || (hasLast && last < first)) {
        range.kind = ByteRange::Kind::Unsatisfiable;
        return range;
    }
    // "bytes=100-199" of 150 bytes ends at 149, so the length is 149 - 100 + 1 = 50.
    const uint64_t end = hasLast && last < size - 1 ? last : size - 1;
    range.kind = ByteRange::Kind::Partial;
    range.first = first;
    range.length = end - first + 1;
    return range;
}
