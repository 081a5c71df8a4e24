#pragma once

#include <QPoint>
#include <QString>

#include <memory>
#include <vector>

struct _XDisplay;

// Pointer-button presses anywhere on the X display, in every program: XInput 2
// raw button presses of the master devices, selected on the root window over
// a connection of the watch's own. Nothing is grabbed, so every press still
// reaches its program, and raw events keep coming while another client holds
// a pointer grab (the connection announces XInput 2.2; below 2.1 the server
// withholds raw events during grabs). One thread uses a watch.
class RawButtonWatch
{
public:
    // Null when no X server answers `displayName` (empty: $DISPLAY) or it
    // lacks XInput 2.2; `why`, when given, says which.
    static std::unique_ptr<RawButtonWatch> open(const QString &displayName = QString(),
                                                QString *why = nullptr);
    ~RawButtonWatch();
    RawButtonWatch(const RawButtonWatch &) = delete;
    RawButtonWatch &operator=(const RawButtonWatch &) = delete;

    // The connection's file descriptor: readable when events may be waiting.
    int fileDescriptor() const;
    // Reads every event that has arrived; for each press of `button` the
    // pointer position on the root window at the moment it was read, in
    // order. Other buttons, the wheel (buttons 4 to 7) and releases give
    // nothing.
    std::vector<QPoint> takePresses(int button);

private:
    RawButtonWatch(_XDisplay *display, int opcode);

    _XDisplay *m_display;
    int m_opcode;
};
