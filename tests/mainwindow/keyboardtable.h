#pragma once

// What the keyboard's tests type into and read back: other programs that a
// person works in (a GTK entry field and a terminal, real processes on the
// test's X server, each writing what it received to a file). Include after
// the Qt headers and desktopwindowfixture.h (Xlib's macros).

#include "tests/support/daemonprocess.h"
#include "tests/support/waituntil.h"

#include <QFile>
#include <QRect>
#include <QTemporaryDir>

#include "tests/support/programwindow.h"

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
        QProcessEnvironment environment = DaemonProcess::privateEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), qEnvironmentVariable("DISPLAY"));
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("GTK_IM_MODULE"),
                           QStringLiteral("gtk-im-context-simple"));
        environment.remove(QStringLiteral("XMODIFIERS"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString script = QStringLiteral(KIVRUN_TYPED_TEXT_SCRIPT);
        if (kind == Kind::Terminal) {
            const QString geometry = QStringLiteral("60x12+%1+%2").arg(place.x()).arg(place.y());
            m_process.start(QStringLiteral("xterm"),
                            {"-u8", "-title", title, "-geometry", geometry, "-e",
                             "/usr/bin/python3", script, "tty", path()});
        } else {
            m_process.start(QStringLiteral("/usr/bin/python3"),
                            {script, "gtk", path(), QString::fromLatin1(title)});
        }
        if (!m_process.waitForStarted(5000)) {
            return false;
        }
        if (!waitUntil(
                [&] {
                    m_window = findShownTitled(display, DefaultRootWindow(display), title);
                    return m_window != 0 && QFile::exists(path());
                },
                30000)) {
            return false;
        }
        // Where the test wants it, clear of the client's window (a stacking
        // manager honours the move; a tiling one lays it out itself).
        if (kind == Kind::GtkEntry) {
            XMoveResizeWindow(display, m_window, place.x(), place.y(), unsigned(place.width()),
                              unsigned(place.height()));
            XSync(display, False);
        }
        return true;
    }
    void stop() { m_process.end(); }

    Window window() const { return m_window; }
    const std::string &title() const { return m_title; }
    QString typed() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QString path() const { return m_dir.filePath(QStringLiteral("typed.txt")); }

    QTemporaryDir m_dir;
    DaemonProcess m_process;
    Window m_window = 0;
    std::string m_title;
};
