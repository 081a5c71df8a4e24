#pragma once

// What the keyboard's tests type into and read back: other programs that a
// person works in (a GTK entry field and a terminal, real processes on the
// test's X server, each writing what it received to a file). Include after
// the Qt headers and desktopwindowfixture.h (Xlib's macros).

#include <QRect>

#include "tests/support/typedtextprogram.h"

#include <string>

// Another program a person types into, titled `title`: a GTK entry field or
// a terminal (an xterm in raw mode). What reached it is read back from the
// file it keeps.
class TypedProgram
{
public:
    enum class Kind { GtkEntry, Terminal };

    // True once its window shows on `display` at `place` (a terminal takes
    // its own size) and it waits for keys.
    bool start(Kind kind, const char *title, Display *display, const QRect &place)
    {
        m_title = title;
        const QString displayName = qEnvironmentVariable("DISPLAY");
        if (kind == Kind::Terminal) {
            const QString geometry = QStringLiteral("60x12+%1+%2").arg(place.x()).arg(place.y());
            return m_program.start(display, displayName, TypedTextProgram::Kind::Xterm, title,
                                   {QStringLiteral("-geometry"), geometry});
        }
        if (!m_program.start(display, displayName, TypedTextProgram::Kind::Gtk, title)) {
            return false;
        }
        // Where the test wants it, clear of the client's window (a stacking
        // manager honours the move; a tiling one lays it out itself).
        XMoveResizeWindow(display, m_program.window(), place.x(), place.y(),
                          unsigned(place.width()), unsigned(place.height()));
        XSync(display, False);
        return true;
    }
    void stop() { m_program.end(); }

    Window window() const { return m_program.window(); }
    const std::string &title() const { return m_title; }
    QString typed() const { return m_program.typed(); }

private:
    TypedTextProgram m_program;
    std::string m_title;
};
