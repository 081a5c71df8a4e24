#pragma once

#include <memory>
#include <optional>
#include <vector>

struct _XDisplay;

// An owned Xlib connection. Each capture back end opens its own, so that one
// thread uses one connection and Xlib needs no thread locks.
struct X11DisplayCloser {
    void operator()(_XDisplay *display) const;
};
using X11DisplayPtr = std::unique_ptr<_XDisplay, X11DisplayCloser>;

// Memory that Xlib hands back for the caller to release with XFree (property
// data, atom names, query results, cursor images).
struct X11FreeDeleter {
    void operator()(void *data) const;
};
template <typename T> using X11FreePtr = std::unique_ptr<T, X11FreeDeleter>;

// The items of a window's format-32 property (atoms, cardinals), at most
// maxItems of them; none when the window has no such property of that type.
// Xlib hands each item in a long, whatever a long's width here.
std::optional<std::vector<unsigned long>> readX11Property32(_XDisplay *display,
                                                            unsigned long window, const char *name,
                                                            unsigned long type, long maxItems);

// Opens $DISPLAY; null (logged) when no server answers.
X11DisplayPtr openX11Display(const char *who);

// What a connection of the platform layer does when its X server goes: the
// process ends at once with status 1, as Qt ends when its own connection
// breaks, its registered files removed (ExitCleanup) and no destructor run.
// Xlib's own answer, exit() on whichever thread used the connection, ran the
// program's static destructors under the threads still at work (and under
// Qt's own exit() on the window's thread) and crashed the client. Given to
// each connection as it opens.
void endOnServerLoss(_XDisplay *display);
// The same for Qt's own connections: its Xlib one, which the platform layer
// uses too, and its xcb one, whose break Qt tells before it calls exit() on
// the window's thread. Once the application runs on the X server, after the
// log's route of Qt's messages is installed.
void endQtDisplayOnServerLoss();

// The process-wide connection for short queries from any thread (topology,
// window geometry). Hold the guard while using the display. The connection
// follows $DISPLAY (tests point it at a server of their own) and is never
// closed: closing one whose server went away would end the process.
class SharedX11Display
{
public:
    SharedX11Display();
    ~SharedX11Display();
    SharedX11Display(const SharedX11Display &) = delete;
    SharedX11Display &operator=(const SharedX11Display &) = delete;
    // Null when no server answers.
    _XDisplay *display() const { return m_display; }

private:
    _XDisplay *m_display = nullptr;
};
