#pragma once

#include <memory>
#include <vector>

struct _XDisplay;

// A second client of the test's X server, listening on the root window the
// way a window manager does: it sees the _NET_WM_STATE requests that windows
// send and reads their state and the input focus. X ids are unsigned long.
class RootObserver
{
public:
    RootObserver();
    ~RootObserver();
    RootObserver(const RootObserver &) = delete;
    RootObserver &operator=(const RootObserver &) = delete;

    bool isOpen() const { return m_display != nullptr; }
    unsigned long atom(const char *name);

    // Waits for a _NET_WM_STATE request about `state` (an atom name) for
    // the window; its action (0 remove, 1 add, 2 toggle), or -1 when none came.
    long waitForStateMessage(unsigned long window, int timeoutMs,
                             const char *state = "_NET_WM_STATE_ABOVE");
    // The window's _NET_WM_STATE property.
    std::vector<unsigned long> stateProperty(unsigned long window);
    unsigned long focus();

private:
    struct Closer {
        void operator()(_XDisplay *display) const;
    };
    std::unique_ptr<_XDisplay, Closer> m_display;
};
