/*
 * Runs a Python script as a child process and turns the JSON lines it prints into AtSpiEvent
 * records, so a test can check what a screen reader is told. start() has to succeed first; after
 * that waitFor(), settle(), events() and clear() all take in new output through readLines().
 * Unfinished lines wait in m_pending, and parsed events pile up in m_events until clear(). Waiting
 * runs the Qt event loop, because accessibility calls into this program are answered from it.
 */
#include "tests/support/atspilistener.h"

#include "core/jsontext.h"
#include "tests/support/atspidesktop.h"
#include "tests/support/daemonprocess.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#ifndef KIVRUN_ATSPI_LISTENER
#error "KIVRUN_ATSPI_LISTENER names the listener script"
#endif

QString AtSpiEvent::toString() const
{
    // The last six values go in with a single arg() call, so a "%5" inside an accessible name is
    // printed as it stands and not replaced.
    return QStringLiteral("%1(%2) %3 \"%4\" desc=\"%5\" [%6] parent=%7%8")
        .arg(type)
        .arg(detail1)
        .arg(role, name, description, states.join(QLatin1Char(',')), parentRole,
             focused ? QStringLiteral(" focused") : QString());
}

bool waitServingScreenReader(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // The condition is tested before the time limit and once more after it, so it runs at
        // least once even with ms at 0. It is called many times and must bear that.
        if (timer.elapsed() > ms) {
            return condition();
        }
        // Blocks in the loop's own wait, so a call is answered as it comes.
        QEventLoop loop;
        // Ends this round after 20 ms so the condition is looked at again even when no event comes
        // in.
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

AtSpiListener::AtSpiListener() = default;

AtSpiListener::~AtSpiListener()
{
    if (m_process) {
        m_process->end();
    }
}

bool AtSpiListener::start(QString *why)
{
    if (AtSpiDesktop::busAddress().isEmpty()) {
        *why = QStringLiteral("no accessibility bus (the program's main starts it)");
        return false;
    }
    m_process = std::make_unique<DaemonProcess>();
    QProcessEnvironment env = DaemonProcess::privateEnvironment();
    env.insert(QStringLiteral("AT_SPI_BUS_ADDRESS"), AtSpiDesktop::busAddress());
    m_process->setProcessEnvironment(env);
    // Keeps Python's warnings out of the JSON lines and leaves stderr to be quoted in the failure
    // message.
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    // With -u Python does not buffer its output, so each line arrives when it is printed.
    m_process->start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-u"), QStringLiteral(KIVRUN_ATSPI_LISTENER)});
    if (!m_process->waitForStarted(5000)) {
        *why = QStringLiteral("python3 did not start");
        return false;
    }
    const bool ready = waitServingScreenReader(
        [this] {
            readLines();
            // A script that has ended also stops the wait, instead of using up the 15 seconds;
            // that is why READY is checked again below.
            return m_pending.startsWith("READY\n") || m_process->state() == QProcess::NotRunning;
        },
        15000);
    if (!ready || !m_pending.startsWith("READY\n")) {
        *why = QStringLiteral("the listener did not start (python3-pyatspi?): ") +
               QString::fromLocal8Bit(m_process->readAllStandardError());
        return false;
    }
    // Drops the six bytes of "READY\n". Until then readLines() stops at that line, so events
    // behind it stay unparsed.
    m_pending.remove(0, 6);
    return true;
}

void AtSpiListener::readLines()
{
    if (!m_process) {
        return;
    }
    m_pending += m_process->readAllStandardOutput();
    for (;;) {
        if (m_pending.startsWith("READY\n")) {
            return; // taken by start()
        }
        const int end = m_pending.indexOf('\n');
        if (end < 0) {
            // The rest is a line still arriving; it stays in m_pending for the next call.
            return;
        }
        const QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        const QJsonObject o = parseJsonDocument(line).object();
        // A line that does not give a JSON object with content is skipped and adds no event.
        if (o.isEmpty()) {
            continue;
        }
        AtSpiEvent e;
        e.type = o.value(QLatin1String("type")).toString();
        e.detail1 = o.value(QLatin1String("detail1")).toInt();
        e.role = o.value(QLatin1String("role")).toString();
        e.name = o.value(QLatin1String("name")).toString();
        e.description = o.value(QLatin1String("description")).toString();
        for (const QJsonValue &s : o.value(QLatin1String("states")).toArray()) {
            e.states << s.toString();
        }
        for (const QJsonValue &a : o.value(QLatin1String("actions")).toArray()) {
            e.actions << a.toString();
        }
        e.parentRole = o.value(QLatin1String("parentRole")).toString();
        e.focused = o.value(QLatin1String("focused")).toBool();
        e.app = o.value(QLatin1String("app")).toString();
        // detail1 is 1 when focus is gained and 0 when it is lost. The copy is kept apart from
        // m_events, so clear() leaves it alone.
        if (e.type == QLatin1String("object:state-changed:focused") && e.detail1 == 1) {
            m_lastFocus = std::make_unique<AtSpiEvent>(e);
        }
        // The time the line was read, not when the event was sent; settle() measures its quiet
        // span from it.
        m_lastArrivalMs = QDateTime::currentMSecsSinceEpoch();
        m_events << e;
    }
}

QList<AtSpiEvent> AtSpiListener::events()
{
    readLines();
    return m_events;
}

void AtSpiListener::clear()
{
    // Takes in lines that have already arrived, so that they are dropped too and do not turn up
    // later as new events.
    readLines();
    m_events.clear();
}

std::unique_ptr<AtSpiEvent>
AtSpiListener::waitFor(const std::function<bool(const AtSpiEvent &)> &match, int ms)
{
    std::unique_ptr<AtSpiEvent> found;
    waitServingScreenReader(
        [&] {
            readLines();
            // Searches from the oldest event since clear(), so one that came before the call
            // matches as well. The result is a copy, or null when the time runs out.
            for (const AtSpiEvent &e : qAsConst(m_events)) {
                if (match(e)) {
                    found = std::make_unique<AtSpiEvent>(e);
                    return true;
                }
            }
            return false;
        },
        ms);
    return found;
}

void AtSpiListener::settle(int quietMs, int maxMs)
{
    readLines();
    // Starts the quiet span now. If the last event came 5 seconds ago, a quietMs of 200 would
    // otherwise be met at once, before the effects of the latest action could arrive.
    m_lastArrivalMs = qMax(m_lastArrivalMs, QDateTime::currentMSecsSinceEpoch());
    waitServingScreenReader(
        [&] {
            readLines();
            return QDateTime::currentMSecsSinceEpoch() - m_lastArrivalMs >= quietMs;
        },
        maxMs);
}

QString AtSpiListener::transcript()
{
    QStringList lines;
    for (const AtSpiEvent &e : events()) {
        lines << e.toString();
    }
    return lines.join(QLatin1Char('\n'));
}
