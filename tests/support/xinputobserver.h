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
        // Key events: the keysym the key gives under the event's modifiers
        // and group, by the keymap when it was read.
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
    // The keysym keycode gives under an event's state, read from the server now.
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
