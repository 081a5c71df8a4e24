/*
 * Decodes raw fuzz bytes into a payload and sorted, distinct cuts strictly inside it, the
 * invariant that keeps pieces() from yielding empty parts around a cut and that takeFirstByte()
 * restores.
 */
#include "fuzz/fuzzinput.h"

#include <algorithm>

FuzzInput FuzzInput::parse(const uint8_t *data, size_t size)
{
    FuzzInput input;
    if (size == 0) {
        return input;
    }
    const int wanted = data[0] & 7;
    size_t at = 1;
    QList<quint16> raw;
    for (int i = 0; i < wanted && at + 2 <= size; ++i, at += 2) {
        raw << quint16(data[at] | (data[at + 1] << 8));
    }
    input.payload = QByteArray(reinterpret_cast<const char *>(data + at), int(size - at));
    for (quint16 value : raw) {
        // With a 10-byte payload a raw 25 becomes 25 % 11 = 3; the + 1 also avoids dividing by
        // zero when the payload is empty.
        const int cut = int(value % (input.payload.size() + 1));
        if (cut > 0 && cut < input.payload.size() && !input.cuts.contains(cut)) {
            input.cuts << cut;
        }
    }
    std::sort(input.cuts.begin(), input.cuts.end());
    return input;
}

QList<QByteArray> FuzzInput::pieces() const
{
    QList<QByteArray> out;
    int from = 0;
    for (int cut : cuts) {
        out << payload.mid(from, cut - from);
        from = cut;
    }
    out << payload.mid(from);
    return out;
}

uchar FuzzInput::takeFirstByte()
{
    const uchar first = uchar(payload.at(0));
    payload.remove(0, 1);
    for (int &cut : cuts) {
        cut -= 1;
    }
    // A cut at 1 has just become 0 and would give an empty first piece.
    cuts.removeAll(0);
    cuts.removeAll(payload.size());
    return first;
}
