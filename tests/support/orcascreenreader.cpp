/*
 * Runs the screen reader as a child of python3 and learns what it says by reading its debug log
 * from the top each time it is asked. start() builds a private home, puts a marker in the child's
 * environment and returns once the log holds a first utterance. The wait methods look only at
 * utterances past the index that markHere() stored. stop() ends the child, then searches /proc for
 * processes that inherited the marker. start() comes first, since it sets both the log's path and
 * the marker.
 */
#include "tests/support/orcascreenreader.h"

#include "tests/support/atspidesktop.h"
#include "tests/support/atspilistener.h"
#include "tests/support/daemonprocess.h"
#include "tests/support/testenvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

#ifndef KIVRUN_ORCA_HEADLESS
#error "KIVRUN_ORCA_HEADLESS names Orca's launcher script"
#endif

namespace
{
// Names the processes one reader started, whatever they are called and
// however they detach: every child inherits it.
const char kMarkVariable[] = "KIVRUN_TEST_ORCA";

// The processes whose environment holds `entry` (zombies have none).
QList<pid_t> processesCarrying(const QByteArray &entry)
{
    QList<pid_t> found;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &name : pids) {
        bool isPid = false;
        const pid_t pid = pid_t(name.toInt(&isPid));
        // The test program itself is passed over, so that endMarked() can never kill it.
        if (!isPid || pid == ::getpid()) {
            continue;
        }
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        // A process that went since the listing, or whose environment may not be read, fails to
        // open and counts as not carrying the entry. Whole entries are compared, so a marker
        // 4711-1 does not match 4711-12.
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(entry)) {
            found << pid;
        }
    }
    return found;
}

QString commandLineOf(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    // The number alone has to do when the process is already gone.
    if (!file.open(QIODevice::ReadOnly)) {
        return QString::number(pid);
    }
    QByteArray line = file.readAll();
    line.replace('\0', ' ');
    return QString::number(pid) + QLatin1Char(' ') + QString::fromLocal8Bit(line.trimmed());
}
} // namespace

OrcaScreenReader::OrcaScreenReader() = default;

OrcaScreenReader::~OrcaScreenReader()
{
    stop();
}

bool OrcaScreenReader::start(QString *why)
{
    if (AtSpiDesktop::busAddress().isEmpty()) {
        *why = QStringLiteral("no accessibility bus (the program's main starts it)");
        return false;
    }
    if (!QFile::exists(QStringLiteral("/usr/bin/orca"))) {
        *why = QStringLiteral("Orca is not installed (scripts/install-deps.sh installs it)");
        return false;
    }
    const QString home = TestEnvironment::privateRoot() + QStringLiteral("/orca");
    QDir().mkpath(home + QStringLiteral("/run"));
    QFile::setPermissions(home + QStringLiteral("/run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_log = home + QStringLiteral("/orca.log");
    // spoken() reads the whole file, so an old log would satisfy the wait for the first utterance
    // below before Orca had said anything.
    QFile::remove(m_log);
    m_mark = 0;
    static int started = 0;
    // The counter keeps readers of one process apart: process 4711 gives 4711-1, then 4711-2, and
    // stopping one leaves the other's helpers alone.
    m_marker = QStringLiteral("%1-%2").arg(::getpid()).arg(++started);
    m_leftBehind.clear();

    m_process = std::make_unique<DaemonProcess>();
    QProcessEnvironment env = DaemonProcess::privateEnvironment();
    env.insert(QStringLiteral("DISPLAY"), AtSpiDesktop::display());
    env.insert(QStringLiteral("AT_SPI_BUS_ADDRESS"), AtSpiDesktop::busAddress());
    // No session bus (the daemon's default): Orca then asks no desktop
    // service to switch accessibility on, and finds the bus by its address.
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    env.insert(QLatin1String(kMarkVariable), m_marker);
    m_process->setProcessEnvironment(env);
    // With both channels merged, the reason given below for a failed start also holds what was
    // written to standard error.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(KIVRUN_ORCA_HEADLESS), m_log});
    if (!m_process->waitForStarted(5000)) {
        *why = QStringLiteral("python3 did not start Orca");
        return false;
    }
    // An early exit ends the wait too, so a crash does not cost the full 30 seconds; that is why
    // spoken() is asked again afterwards. After a failure here the process and the marker stay
    // set, and stop() or the destructor cleans up.
    const bool speaking = waitServingScreenReader(
        [this] { return !spoken().isEmpty() || m_process->state() == QProcess::NotRunning; },
        30000);
    if (!speaking || spoken().isEmpty()) {
        *why =
            QStringLiteral("Orca did not start: ") + QString::fromLocal8Bit(m_process->readAll());
        return false;
    }
    return true;
}

void OrcaScreenReader::stop()
{
    if (m_process) {
        // Orca does not end on SIGTERM while its event loop runs.
        m_process->end();
        m_process.reset();
    }
    // Clearing the marker makes a second stop(), such as the destructor's, do nothing and keep the
    // list that leftBehind() returns.
    if (!m_marker.isEmpty()) {
        m_leftBehind = endMarked();
        m_marker.clear();
    }
}

QStringList OrcaScreenReader::endMarked()
{
    const QByteArray entry = QByteArray(kMarkVariable) + '=' + m_marker.toLatin1();
    // What ends by itself as Orca goes (a helper that reads Orca's pipe) is
    // given a moment; what is still there then was left behind.
    QDeadlineTimer grace(2000);
    while (!processesCarrying(entry).isEmpty() && !grace.hasExpired()) {
        QThread::msleep(50);
    }
    QStringList left;
    // Listed afresh, as some may have ended during the grace time. The command line is read before
    // the kill, because a killed process no longer shows one.
    const QList<pid_t> still = processesCarrying(entry);
    for (const pid_t pid : still) {
        left << commandLineOf(pid);
        ::kill(pid, SIGKILL);
    }
    // SIGKILL takes effect a little later, so this waits until the processes have gone, but for
    // five seconds at most.
    QDeadlineTimer gone(5000);
    while (!processesCarrying(entry).isEmpty() && !gone.hasExpired()) {
        QThread::msleep(50);
    }
    return left;
}

QStringList OrcaScreenReader::spoken()
{
    QFile file(m_log);
    // No log yet reads as nothing said, which start() relies on while Orca is still coming up.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // "SPEECH OUTPUT: 'TEXT'", then a voice's name and its settings (a
    // dictionary's text, or None) when Orca logs them: the text may hold
    // quotes itself, so it ends at the quote that only those can follow.
    static const QRegularExpression said(
        QStringLiteral("SPEECH OUTPUT: '(.*?)'(?: voice=\\S+)? ?(?:\\{.*\\}|None)?$"));
    QStringList out;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // For example, SPEECH OUTPUT: 'it's on' voice=default {} gives it's on: the match cannot
        // end at the first inner quote, because the text after it is neither a voice nor settings.
        const QRegularExpressionMatch m = said.match(QString::fromUtf8(line));
        if (m.hasMatch()) {
            out << m.captured(1);
        }
    }
    return out;
}

void OrcaScreenReader::markHere()
{
    // The mark is a count used as an index: after three utterances it is 3, and the next one lands
    // at index 3.
    m_mark = spoken().size();
}

QString OrcaScreenReader::waitForUtterance(const std::function<bool(const QString &)> &matches,
                                           int ms)
{
    // Stays null when the time runs out, which waitToSayOneOf() tells from a match by isNull().
    QString found;
    waitServingScreenReader(
        [&] {
            const QStringList all = spoken();
            for (int i = m_mark; i < all.size(); ++i) {
                if (matches(all.at(i))) {
                    found = all.at(i);
                    return true;
                }
            }
            return false;
        },
        ms);
    return found;
}

QString OrcaScreenReader::waitToSay(const QString &words, int ms)
{
    return waitForUtterance([&](const QString &said) { return said.contains(words); }, ms);
}

bool OrcaScreenReader::waitToSayExactly(const QString &utterance, int ms)
{
    return waitToSayOneOf({utterance}, ms);
}

bool OrcaScreenReader::waitToSayOneOf(const QStringList &utterances, int ms)
{
    return !waitForUtterance(
                [&](const QString &said) { return utterances.contains(said.trimmed()); }, ms)
                .isNull();
}

QString OrcaScreenReader::saidSinceMark()
{
    return spoken().mid(m_mark).join(QLatin1Char('\n'));
}

QString OrcaScreenReader::logTail(int lines) const
{
    QFile file(m_log);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("(no Orca log at %1)").arg(m_log);
    }
    const QList<QByteArray> all = file.readAll().split('\n');
    QStringList tail;
    // A log of 100 entries with 60 asked for starts at 40, and a shorter one at 0. The empty piece
    // after a final line break counts as an entry.
    for (int i = qMax(0, all.size() - lines); i < all.size(); ++i) {
        tail << QString::fromUtf8(all.at(i));
    }
    return tail.join(QLatin1Char('\n'));
}
