#include "platform/inputkeytables.h"

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>
#include <xkbcommon/xkbcommon.h>

namespace
{

// Keysyms of the vendor range for the browser and media keys.
constexpr uint32_t kXF86AudioLowerVolume = 0x1008FF11;
constexpr uint32_t kXF86AudioMute = 0x1008FF12;
constexpr uint32_t kXF86AudioRaiseVolume = 0x1008FF13;
constexpr uint32_t kXF86AudioPlay = 0x1008FF14;
constexpr uint32_t kXF86AudioStop = 0x1008FF15;
constexpr uint32_t kXF86AudioPrev = 0x1008FF16;
constexpr uint32_t kXF86AudioNext = 0x1008FF17;
constexpr uint32_t kXF86HomePage = 0x1008FF18;
constexpr uint32_t kXF86Mail = 0x1008FF19;
constexpr uint32_t kXF86Search = 0x1008FF1B;
constexpr uint32_t kXF86Back = 0x1008FF26;
constexpr uint32_t kXF86Forward = 0x1008FF27;
constexpr uint32_t kXF86Stop = 0x1008FF28;
constexpr uint32_t kXF86Refresh = 0x1008FF29;
constexpr uint32_t kXF86Sleep = 0x1008FF2F;
constexpr uint32_t kXF86Favorites = 0x1008FF30;

// Keys that come in two places on a PC keyboard: the virtual key is the same,
// the extended flag says which one was meant.
struct TwinKey {
    uint16_t virtualKey;
    uint32_t plain;    // without the extended flag
    uint32_t extended; // with it
};

constexpr TwinKey kTwins[] = {
    {0x0C, XK_KP_Begin, XK_Clear},      {0x0D, XK_Return, XK_KP_Enter},
    {0x11, XK_Control_L, XK_Control_R}, {0x12, XK_Alt_L, XK_Alt_R},
    {0x21, XK_KP_Prior, XK_Prior},      {0x22, XK_KP_Next, XK_Next},
    {0x23, XK_KP_End, XK_End},          {0x24, XK_KP_Home, XK_Home},
    {0x25, XK_KP_Left, XK_Left},        {0x26, XK_KP_Up, XK_Up},
    {0x27, XK_KP_Right, XK_Right},      {0x28, XK_KP_Down, XK_Down},
    {0x2D, XK_KP_Insert, XK_Insert},    {0x2E, XK_KP_Delete, XK_Delete},
};

struct SingleKey {
    uint16_t virtualKey;
    uint32_t keysym;
};

constexpr SingleKey kSingles[] = {
    {0x03, XK_Break},
    {0x08, XK_BackSpace},
    {0x09, XK_Tab},
    {0x10, XK_Shift_L},
    {0x13, XK_Pause},
    {0x14, XK_Caps_Lock},
    {0x15, XK_Kana_Shift},
    {0x19, XK_Kanji},
    {0x1B, XK_Escape},
    {0x1C, XK_Henkan},
    {0x1D, XK_Muhenkan},
    {0x20, XK_space},
    {0x29, XK_Select},
    {0x2A, XK_Print},
    {0x2B, XK_Execute},
    {0x2C, XK_Print},
    {0x2F, XK_Help},
    {0x5B, XK_Super_L},
    {0x5C, XK_Super_R},
    {0x5D, XK_Menu},
    {0x5F, kXF86Sleep},
    {0x6A, XK_KP_Multiply},
    {0x6B, XK_KP_Add},
    {0x6C, XK_KP_Separator},
    {0x6D, XK_KP_Subtract},
    {0x6E, XK_KP_Decimal},
    {0x6F, XK_KP_Divide},
    {0x90, XK_Num_Lock},
    {0x91, XK_Scroll_Lock},
    {0xA0, XK_Shift_L},
    {0xA1, XK_Shift_R},
    {0xA2, XK_Control_L},
    {0xA3, XK_Control_R},
    {0xA4, XK_Alt_L},
    {0xA5, XK_Alt_R},
    {0xA6, kXF86Back},
    {0xA7, kXF86Forward},
    {0xA8, kXF86Refresh},
    {0xA9, kXF86Stop},
    {0xAA, kXF86Search},
    {0xAB, kXF86Favorites},
    {0xAC, kXF86HomePage},
    {0xAD, kXF86AudioMute},
    {0xAE, kXF86AudioLowerVolume},
    {0xAF, kXF86AudioRaiseVolume},
    {0xB0, kXF86AudioNext},
    {0xB1, kXF86AudioPrev},
    {0xB2, kXF86AudioStop},
    {0xB3, kXF86AudioPlay},
    {0xB4, kXF86Mail},
    // The punctuation keys of a US keyboard.
    {0xBA, XK_semicolon},
    {0xBB, XK_equal},
    {0xBC, XK_comma},
    {0xBD, XK_minus},
    {0xBE, XK_period},
    {0xBF, XK_slash},
    {0xC0, XK_grave},
    {0xDB, XK_bracketleft},
    {0xDC, XK_backslash},
    {0xDD, XK_bracketright},
    {0xDE, XK_apostrophe},
    {0xE2, XK_less},
};

// Set-1 make codes 0x00..0x7F and the XKB name of the key at that place.
const char *const kScanNames[0x80] = {
    // 0x00
    nullptr,
    "ESC",
    "AE01",
    "AE02",
    "AE03",
    "AE04",
    "AE05",
    "AE06",
    "AE07",
    "AE08",
    "AE09",
    "AE10",
    "AE11",
    "AE12",
    "BKSP",
    "TAB",
    // 0x10
    "AD01",
    "AD02",
    "AD03",
    "AD04",
    "AD05",
    "AD06",
    "AD07",
    "AD08",
    "AD09",
    "AD10",
    "AD11",
    "AD12",
    "RTRN",
    "LCTL",
    "AC01",
    "AC02",
    // 0x20
    "AC03",
    "AC04",
    "AC05",
    "AC06",
    "AC07",
    "AC08",
    "AC09",
    "AC10",
    "AC11",
    "TLDE",
    "LFSH",
    "BKSL",
    "AB01",
    "AB02",
    "AB03",
    "AB04",
    // 0x30
    "AB05",
    "AB06",
    "AB07",
    "AB08",
    "AB09",
    "AB10",
    "RTSH",
    "KPMU",
    "LALT",
    "SPCE",
    "CAPS",
    "FK01",
    "FK02",
    "FK03",
    "FK04",
    "FK05",
    // 0x40
    "FK06",
    "FK07",
    "FK08",
    "FK09",
    "FK10",
    "NMLK",
    "SCLK",
    "KP7",
    "KP8",
    "KP9",
    "KPSU",
    "KP4",
    "KP5",
    "KP6",
    "KPAD",
    "KP1",
    // 0x50
    "KP2",
    "KP3",
    "KP0",
    "KPDL",
    nullptr,
    nullptr,
    "LSGT",
    "FK11",
    "FK12",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    // 0x60
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "FK13",
    "FK14",
    "FK15",
    "FK16",
    "FK17",
    "FK18",
    "FK19",
    "FK20",
    "FK21",
    "FK22",
    "FK23",
    nullptr,
    // 0x70
    "HKTG",
    nullptr,
    nullptr,
    "AB11",
    nullptr,
    nullptr,
    "FK24",
    nullptr,
    nullptr,
    "HENK",
    nullptr,
    "MUHE",
    nullptr,
    "AE13",
    nullptr,
    nullptr,
};

} // namespace

namespace InputKeyTables
{

uint32_t keysymForVirtualKey(uint16_t virtualKey, bool extended)
{
    for (const TwinKey &twin : kTwins) {
        if (twin.virtualKey == virtualKey) {
            return extended ? twin.extended : twin.plain;
        }
    }
    if (virtualKey >= 0x30 && virtualKey <= 0x39) {
        return XK_0 + (virtualKey - 0x30);
    }
    // Letters by their unshifted keysym: Shift comes as a key of its own.
    if (virtualKey >= 0x41 && virtualKey <= 0x5A) {
        return XK_a + (virtualKey - 0x41);
    }
    if (virtualKey >= 0x60 && virtualKey <= 0x69) {
        return XK_KP_0 + (virtualKey - 0x60);
    }
    if (virtualKey >= 0x70 && virtualKey <= 0x87) {
        return XK_F1 + (virtualKey - 0x70);
    }
    for (const SingleKey &single : kSingles) {
        if (single.virtualKey == virtualKey) {
            return single.keysym;
        }
    }
    return 0;
}

const char *xkbKeyNameForScanCode(uint16_t scanCode)
{
    return scanCode < 0x80 ? kScanNames[scanCode] : nullptr;
}

uint32_t keysymForCodePoint(uint32_t codePoint)
{
    // Control characters that a text field takes as keys.
    switch (codePoint) {
    case 0x08:
        return XK_BackSpace;
    case 0x09:
        return XK_Tab;
    case 0x0A:
    case 0x0D:
        return XK_Return;
    case 0x1B:
        return XK_Escape;
    case 0x7F:
        return XK_Delete;
    default:
        break;
    }
    if ((codePoint >= 0x20 && codePoint <= 0x7E) || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
        return codePoint;
    }
    if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0) || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return 0x01000000u | codePoint;
}

uint32_t codePointOfKeysym(uint32_t keysym)
{
    // Text keysyms: Latin-1, the legacy script sets below the ISO and dead
    // keys at 0xFE00, and the Unicode range. The keypad's and the control
    // keys' keysyms map to characters too, but a program takes them as keys.
    const bool legacy = keysym >= 0x20 && keysym < 0xFE00;
    const bool unicode = keysym >= 0x01000100u && keysym <= 0x0110FFFFu;
    if (!legacy && !unicode) {
        return 0;
    }
    return xkb_keysym_to_utf32(keysym);
}

} // namespace InputKeyTables
