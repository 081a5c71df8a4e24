#pragma once

// A GTK window with a header bar, as most GNOME programs draw theirs, made by
// tests/support/headerbarwindow.py in a process of its own on the display of
// DISPLAY: GTK draws its frame and, under a manager that announces
// _GTK_FRAME_EXTENTS, a shadow in an invisible margin around it. Needs
// Debian's python3 with python3-gi and gir1.2-gtk-3.0 (scripts/install-deps.sh);
// a target that uses it defines KIVRUN_HEADERBAR_SCRIPT.

#include <QColor>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

class HeaderBarWindow
{
public:
    HeaderBarWindow() = default;
    HeaderBarWindow(const HeaderBarWindow &) = delete;
    HeaderBarWindow &operator=(const HeaderBarWindow &) = delete;
    ~HeaderBarWindow() { stop(); }

    // Shows the window (asked for at rect, its body of colour) and waits
    // until it is drawn; false with the reason when it cannot.
    bool start(const QString &title, const QRect &rect, const QColor &colour, QString *why)
    {
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        m_process.setArguments({QStringLiteral(KIVRUN_HEADERBAR_SCRIPT), title,
                                QString::number(rect.width()), QString::number(rect.height()),
                                QString::number(rect.x()), QString::number(rect.y()),
                                colour.name()});
        // No bus: what a test starts must never reach a session bus (or an
        // accessibility bus) that parallel tests share, nor dconf.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(5000)) {
            *why = QStringLiteral("/usr/bin/python3 could not be started");
            return false;
        }
        QElapsedTimer waiting;
        waiting.start();
        while (!m_process.canReadLine() && m_process.state() == QProcess::Running &&
               waiting.elapsed() < 15000) {
            m_process.waitForReadyRead(500);
        }
        bool ok = false;
        m_id = m_process.readLine().trimmed().toULong(&ok);
        if (!ok || m_id == 0) {
            *why = QStringLiteral("the GTK window did not show (python3-gi, gir1.2-gtk-3.0?)");
            stop();
            return false;
        }
        return true;
    }
    // Its X window: the one GTK made, the shadow margin included.
    unsigned long id() const { return m_id; }
    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
        m_id = 0;
    }

private:
    QProcess m_process;
    unsigned long m_id = 0;
};
