#pragma once

#include <initializer_list>
#include <memory>

// Xlib stays out of this header: its macros (None, Bool, Status) clash with
// Qt's. Key symbols are Xlib's KeySym values (XK_... from <X11/keysym.h>).
struct _XDisplay;

// Another X client on $DISPLAY, as another program would be: it presses keys
// and pointer buttons through XTest, moves the pointer and can hold grabs.
// Every call flushes, so the server has the input when it returns.
class XTestClient
{
public:
    XTestClient();
    ~XTestClient();
    XTestClient(const XTestClient &) = delete;
    XTestClient &operator=(const XTestClient &) = delete;

    bool isOpen() const { return m_display != nullptr; }
    _XDisplay *display() const { return m_display; }

    unsigned char code(unsigned long keysym) const;
    void key(unsigned long keysym, bool down);
    // Presses the modifiers in order, taps the key, releases in reverse.
    void chord(std::initializer_list<unsigned long> modifiers, unsigned long key);
    void tap(unsigned long key) { chord({}, key); }

    void moveTo(int x, int y);
    void button(int button, bool down);
    void click(int button);
    // An active pointer grab on the root window (all buttons and motion).
    bool grabPointer();
    void ungrabPointer();
    void sync();

private:
    _XDisplay *m_display = nullptr;
};
