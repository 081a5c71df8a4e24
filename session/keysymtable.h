#pragma once

#include <cstdint>

// The receiver's keysyms (type-4 input messages) and the virtual key each
// stands for; 88 entries, keysyms unique.
struct KeysymEntry {
    uint32_t keysym;
    uint8_t virtualKey;
    uint8_t extended; // non-zero: the extended-key flag goes with the key
};

namespace KeysymTable
{
const KeysymEntry *entries();
int count();
// The entry of a keysym, null when the table has none.
const KeysymEntry *find(uint32_t keysym);
} // namespace KeysymTable
