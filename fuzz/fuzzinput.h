#pragma once

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The input of a fuzz target that reads a stream: the bytes, and where the
// stream is cut into the pieces that separate reads would deliver.
//
//   byte 0        number of cuts (low three bits; the rest is ignored)
//   2 bytes each  a cut, little-endian, taken modulo (payload size + 1)
//   the rest      the payload
//
// A seed written as "\0" followed by a message delivers the message whole.
struct FuzzInput {
    QByteArray payload;
    QList<int> cuts; // ascending, inside the payload (neither 0 nor its size)

    static FuzzInput parse(const uint8_t *data, size_t size);
    // The payload whole, as one piece.
    QList<QByteArray> whole() const { return {payload}; }
    // The payload cut where the input says (one piece when there are no cuts).
    QList<QByteArray> pieces() const;
    // Splits any sequence (the payload decoded as text, say) at the same
    // fractions of its length as the cuts split the payload.
    template <typename Sequence> QList<Sequence> scaledPieces(const Sequence &sequence) const;
    // Takes the payload's first byte off (a target's choice of reader) and
    // moves the cuts with the rest; the payload must not be empty.
    uchar takeFirstByte();
    // The replay of a stream target: `read` is handed the pieces a reader
    // gets and returns what the reader made of them; the payload whole and
    // cut where the input says must give the same, or the input is a
    // finding (`what` says which). Returns the whole payload's result.
    template <typename Read> auto sameWholeAndCut(Read read, const char *what) const;
};

template <typename Sequence> QList<Sequence> FuzzInput::scaledPieces(const Sequence &sequence) const
{
    QList<Sequence> out;
    int from = 0;
    for (int cut : cuts) {
        const int at = payload.isEmpty() ? 0 : int(qint64(cut) * sequence.size() / payload.size());
        if (at > from && at < sequence.size()) {
            out << sequence.mid(from, at - from);
            from = at;
        }
    }
    out << sequence.mid(from);
    return out;
}

template <typename Read> auto FuzzInput::sameWholeAndCut(Read read, const char *what) const
{
    auto result = read(whole());
    if (!(read(pieces()) == result)) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
    return result;
}

// A result that must hold: otherwise the input is a finding.
#define FUZZ_CHECK(condition, what)                                                                \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "fuzz check failed: %s (%s)\n", what, #condition);                \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
