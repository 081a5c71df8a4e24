#pragma once

// A program of another process that a person types into, on the test's X
// server: an xterm running typedtextwindow.py in raw mode (every key as it
// arrives), its GTK entry field, or a Qt entry field (typedtextqtwindow),
// whose text the test reads back. The test defines KIVRUN_TYPED_TEXT_SCRIPT
// as the script's path (and KIVRUN_TYPED_TEXT_QT as the Qt program's, where
// it types into one), links X11::X11 and includes this after its Qt headers
// (Xlib's macros clash with names there).

#include "tests/support/daemonprocess.h"
#include "tests/support/waituntil.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "tests/support/programwindow.h"

class TypedTextProgram
{
public:
    enum class Kind { Xterm, Gtk, Qt };

    // Starts it on `displayName`, titled `title` (an xterm also with
    // `xtermArguments`, say "-fullscreen"); true once its window shows
    // (looked for on `display`) and it is ready for keys.
    bool start(Display *display, const QString &displayName, Kind kind, const char *title,
               const QStringList &xtermArguments = {})
    {
        if (!m_folder.isValid()) {
            return false;
        }
        QProcessEnvironment environment = DaemonProcess::privateEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), displayName);
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("GTK_IM_MODULE"),
                           QStringLiteral("gtk-im-context-simple"));
        environment.remove(QStringLiteral("XMODIFIERS"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        const QString script = QStringLiteral(KIVRUN_TYPED_TEXT_SCRIPT);
        if (kind == Kind::Xterm) {
            m_process.start(QStringLiteral("xterm"),
                            QStringList{"-u8", "-title", QLatin1String(title)} + xtermArguments +
                                QStringList{"-e", "/usr/bin/python3", script, "tty", outPath()});
        } else if (kind == Kind::Qt) {
#ifdef KIVRUN_TYPED_TEXT_QT
            // Titled "typed-text" by the program itself.
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            m_process.setProcessEnvironment(environment);
            m_process.start(QStringLiteral(KIVRUN_TYPED_TEXT_QT), {outPath()});
#else
            return false;
#endif
        } else {
            m_process.start(QStringLiteral("/usr/bin/python3"),
                            {script, "gtk", outPath(), QLatin1String(title)});
        }
        if (!m_process.waitForStarted(5000)) {
            return false;
        }
        return waitUntil(
            [&] {
                m_window = findShownTitled(display, DefaultRootWindow(display), title);
                return QFile::exists(outPath()) && m_window != 0;
            },
            15000);
    }
    // Everything it got so far.
    QString typed() const
    {
        QFile file(outPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Its window (the client, below the manager's frame).
    Window window() const
    {
        return m_window;
    }
    void end()
    {
        m_process.end();
    }

private:
    QString outPath() const
    {
        return m_folder.filePath(QStringLiteral("typed.txt"));
    }

    QTemporaryDir m_folder;
    DaemonProcess m_process;
    Window m_window = 0;
};
