#pragma once

#include <cstdint>

// Key tables of the input injector.
namespace InputKeyTables
{

// The X keysym of a Windows virtual-key code; 0 when the key has none here.
// The extended flag tells the twins apart as a PC keyboard does: the
// navigation keys (Insert, Delete, Home, End, Page Up/Down, the arrows) and
// Clear without it are the keypad's keys, Return with it is keypad Enter,
// Control and Alt with it are the right-hand ones.
uint32_t keysymForVirtualKey(uint16_t virtualKey, bool extended);

// The XKB key name ("AE01", "RTRN", ...) of a set-1 make code: the key at that
// place on a PC keyboard, whatever the layout. Null for codes that name no
// key (0, 0x80 and above, unused codes).
const char *xkbKeyNameForScanCode(uint16_t scanCode);

// The X keysym that types one Unicode code point (Latin-1 keysyms below
// 0x100, the Unicode keysym range above).
uint32_t keysymForCodePoint(uint32_t codePoint);

// The character a key with this keysym types as text, whichever of its
// keysyms a layout gives it by (Cyrillic_zhe, EuroSign and U+0436, U+20AC
// alike); 0 for keysyms that are no text: function, keypad, dead and
// modifier keys.
uint32_t codePointOfKeysym(uint32_t keysym);

} // namespace InputKeyTables
