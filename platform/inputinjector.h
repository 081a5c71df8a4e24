#pragma once

#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>

// Synthetic input for remote control: what the receiver's touches, clicks and
// keys become on this desktop. The callers speak the input records of the
// remote-control protocol (mouse flags, virtual keys, Unicode units, set-1
// scan codes, touch contact records); the X11 back end turns them into XTest
// events.
//
// Thread: one thread at a time uses an injector (the remote-input thread); it
// holds its own X connection. Failures are logged once, by the injector.

// Mouse flags (the values the remote-control handlers combine).
namespace MouseFlag
{
constexpr uint32_t Move = 0x0001;
constexpr uint32_t LeftDown = 0x0002;
constexpr uint32_t LeftUp = 0x0004;
constexpr uint32_t RightDown = 0x0008;
constexpr uint32_t RightUp = 0x0010;
constexpr uint32_t MiddleDown = 0x0020;
constexpr uint32_t MiddleUp = 0x0040;
constexpr uint32_t Wheel = 0x0800;
constexpr uint32_t Absolute = 0x8000;
// Any button going down / up.
constexpr uint32_t AnyDown = LeftDown | RightDown | MiddleDown; // 0x2A
constexpr uint32_t AnyUp = LeftUp | RightUp | MiddleUp;         // 0x54
} // namespace MouseFlag

// Keyboard flags.
namespace KeyFlag
{
constexpr uint32_t ExtendedKey = 0x0001;
constexpr uint32_t KeyUp = 0x0002;
constexpr uint32_t Unicode = 0x0004;
constexpr uint32_t ScanCode = 0x0008;
} // namespace KeyFlag

// One wheel notch in wheel units.
constexpr int kWheelDelta = 120;

// A pointer event. x and y are pixels in root-window coordinates (the
// monitor's origin already added); they are clamped to the whole X screen.
// They are used only with MouseFlag::Move: without it a press, release or
// wheel happens where the pointer is. wheelDelta is in wheel units, positive
// away from the user.
struct MouseInput {
    uint32_t flags = 0;
    int64_t x = 0;
    int64_t y = 0;
    int32_t wheelDelta = 0;
};

// A key event:
// - KeyFlag::Unicode: scanCode is one UTF-16 unit, typed through a temporary
//   key mapping (a high surrogate waits for its low half);
// - KeyFlag::ScanCode: scanCode is a set-1 make code (0x01..0x7F) naming a key
//   by its place on the keyboard;
// - otherwise virtualKey is a Windows virtual-key code; ExtendedKey picks the
//   right-hand or navigation twin of a key (see InputKeyTables).
struct KeyboardInput {
    uint16_t virtualKey = 0;
    uint16_t scanCode = 0;
    uint32_t flags = 0;
};

// Touch pointer flags of a contact record.
namespace TouchFlag
{
constexpr uint32_t InRange = 0x00002;
constexpr uint32_t InContact = 0x00004;
constexpr uint32_t Down = 0x10000;
constexpr uint32_t Update = 0x20000;
constexpr uint32_t Up = 0x40000;
} // namespace TouchFlag

// One touch contact. x and y are pixels in root coordinates.
struct TouchContact {
    uint32_t pointerType = 0; // 2: touch
    uint32_t pointerId = 0;
    uint32_t pointerFlags = 0;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t touchFlags = 0;
    uint32_t touchMask = 0;
    QRect contactArea;
    uint32_t orientation = 0;
    uint32_t pressure = 0;
};

class InputInjector
{
public:
    virtual ~InputInjector();

    // False when no X server or no XTest extension is there; every other call
    // then does nothing.
    virtual bool isAvailable() const = 0;
    // The whole X screen, the area pointer positions are clamped to.
    virtual QRect screenRect() = 0;

    virtual void sendMouse(const MouseInput &input) = 0;
    // The records are sent in order, as one batch.
    virtual void sendKeyboard(const KeyboardInput *inputs, int count) = 0;
    // Touch arrives as pointer events: the contact with pointer id 0 drives
    // button 1 (down presses, update moves, up releases); other contacts are
    // ignored. False when touch cannot be injected.
    virtual bool injectTouch(const TouchContact *contacts, int count) = 0;

    // The on-screen keyboard ("onboard" on this desktop).
    // Whether its window exists, shown or hidden (found by window class).
    virtual bool isOnScreenKeyboardWindowOpen() = 0;
    // Asks its window to close (WM_DELETE_WINDOW); false when there is none.
    virtual bool closeOnScreenKeyboardWindow() = 0;
    // Whether its process runs.
    virtual bool isOnScreenKeyboardRunning() = 0;
    // Starts it (no shell); false, logged, when it is not installed or does
    // not start.
    virtual bool startOnScreenKeyboard() = 0;

    // From any thread: a wait inside sendKeyboard() (for a borrowed key code
    // to be free again) ends now and every later one is skipped, the
    // character it was for dropped; the session is ending.
    virtual void stopWaiting() {}
};

// The XTest back end on displayName (empty: $DISPLAY). Never null: without a
// server it reports isAvailable() false.
std::unique_ptr<InputInjector> createXTestInputInjector(const QString &displayName = QString());
