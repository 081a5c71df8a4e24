// Sequences of still-picture reply datagrams (UDP 48689), as a receiver or
// anyone on the path may send them, through the fragment assembly. Each
// datagram of the input stands behind its 2-byte little-endian length (cut
// to what is left). A picture is delivered only from a datagram that is a
// fragment (its whole header, kind 1, a length within it), what is not one
// changes nothing, and nothing grows past the bound.

#include "fuzz/fuzzenvironment.h"
#include "fuzz/fuzzinput.h"
#include "receiverview/fragmentassembler.h"

#include <QByteArray>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzEnvironment::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    FragmentAssembler assembler;
    int at = 0;
    while (at + 2 <= input.size()) {
        const int length = (uchar(input[at]) | uchar(input[at + 1]) << 8);
        at += 2;
        const QByteArray datagram = input.mid(at, length);
        at += datagram.size();
        const int before = assembler.collectedSize();
        const std::optional<QByteArray> picture = assembler.handleDatagram(datagram);
        FUZZ_CHECK(assembler.collectedSize() <= FragmentAssembler::kMaxCollectedBytes,
                   "collected bytes past the bound");
        if (!FragmentAssembler::isFragment(datagram)) {
            FUZZ_CHECK(!picture && assembler.collectedSize() == before,
                       "a datagram that is no fragment changed the collection");
        }
        if (picture) {
            FUZZ_CHECK(picture->size() <= before + datagram.size() - FragmentAssembler::kHeaderSize,
                       "a picture holds bytes that never arrived");
            FUZZ_CHECK(assembler.lastIndex() == 0, "a delivered picture left an index behind");
        }
    }
    return 0;
}
