#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

struct _XDisplay;

// A test window on an X server that sees what synthetic input does: it covers
// the screen, has the keyboard focus and records pointer buttons, keys and
// client messages (motion only on request). Xlib stays out of this header.
class XInputObserver
{
public:
    enum class Kind { ButtonDown, ButtonUp, KeyDown, KeyUp, Motion, Message };

    struct Event {
        Kind kind;
        unsigned detail = 0; // button or key code
        QPoint root;         // pointer position in root coordinates
        uint32_t keysym = 0; // key events: the key's first-level keysym when it was read
        // Key events: the keysym a program reads from the event as Xlib's
        // lookup gives it (Caps Lock applied where the key's type leaves it
        // unused), by the keymap as the keymap changes read before it left it.
        uint32_t typed = 0;
        unsigned state = 0; // key events: the modifiers and group of the event
        QString message;    // client messages: the atom name of data.l[0]
    };

    XInputObserver() = default;
    ~XInputObserver();
    XInputObserver(const XInputObserver &) = delete;
    XInputObserver &operator=(const XInputObserver &) = delete;

    // Connects to display, maps the window over the whole screen and focuses
    // it; false when the server does not answer.
    bool open(const QString &display, bool recordMotion = false);
    void close();

    // Events until `count` non-motion events arrived or timeoutMs passed.
    std::vector<Event> collect(int count, int timeoutMs);
    // Events up to and including the first one that `isMarker` accepts (or
    // until timeoutMs); the marker is the last entry when it came.
    template <typename F> std::vector<Event> collectUntil(F isMarker, int timeoutMs)
    {
        std::vector<Event> events;
        while (true) {
            Event event;
            if (!next(&event, timeoutMs)) {
                return events;
            }
            events.push_back(event);
            if (isMarker(event)) {
                return events;
            }
        }
    }
    // One event within timeoutMs; false when none came.
    bool next(Event *event, int timeoutMs);

    QPoint pointer();
    QRect screen();
    // The first-level keysym of a key code, read from the server now.
    uint32_t keysymOf(unsigned keycode);
    // The keysym Xlib's lookup gives keycode under an event's state, by the
    // keymap as the keymap changes read so far left it.
    uint32_t typedKeysym(unsigned keycode, unsigned state);
    // Key code whose first level is keysym (0 when none).
    unsigned keycodeOf(uint32_t keysym);

    // A top-level window with WM_CLASS (name, className) that accepts
    // WM_DELETE_WINDOW; its messages are recorded too. 0 on failure.
    unsigned long createClassWindow(const char *name, const char *className);
    void destroyWindow(unsigned long window);

    _XDisplay *display() const { return m_display; }

private:
    _XDisplay *m_display = nullptr;
    unsigned long m_window = 0;
    bool m_recordMotion = false;
};

// Key codes of the display's keymap that carry no keysym: the spares an
// injector may borrow for a character the layout lacks, and gives back.
int spareKeycodes(_XDisplay *display);

// Counts the keymap changes that X programs are told of (each makes them
// reload the keymap), on a connection of its own.
class KeymapChangeCounter
{
public:
    KeymapChangeCounter() = default;
    ~KeymapChangeCounter();
    KeymapChangeCounter(const KeymapChangeCounter &) = delete;
    KeymapChangeCounter &operator=(const KeymapChangeCounter &) = delete;

    bool open(const QString &display);
    // The changes of the keyboard's mapping announced since open() and
    // processed by the server before this call.
    int changes();

private:
    _XDisplay *m_display = nullptr;
    int m_xkbEventBase = -1;
    unsigned m_device = 0;
    int m_changes = 0;
};

// The keyboard of a test's X server in a state a person may leave it in.
namespace KeyboardState
{
// Loads an XKB layout ("us", "us,ru", "de", ...) with setxkbmap; false when
// that fails.
bool setLayout(const QString &display, const QString &layouts);
// Locks the group (0: the first layout) and Caps Lock.
void lockGroup(_XDisplay *display, int group);
void lockCapsLock(_XDisplay *display, bool on);
} // namespace KeyboardState
