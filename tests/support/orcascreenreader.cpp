#include "tests/support/orcascreenreader.h"

#include "tests/support/atspidesktop.h"
#include "tests/support/atspilistener.h"
#include "tests/support/daemonprocess.h"
#include "tests/support/testenvironment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#ifndef KIVRUN_ORCA_HEADLESS
#error "KIVRUN_ORCA_HEADLESS names Orca's launcher script"
#endif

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
    QFile::remove(m_log);
    m_mark = 0;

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
    m_process->setProcessEnvironment(env);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(KIVRUN_ORCA_HEADLESS), m_log});
    if (!m_process->waitForStarted(5000)) {
        *why = QStringLiteral("python3 did not start Orca");
        return false;
    }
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
}

QStringList OrcaScreenReader::spoken()
{
    QFile file(m_log);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    static const QRegularExpression said(QStringLiteral("SPEECH OUTPUT: '(.*)'"));
    QStringList out;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QRegularExpressionMatch m = said.match(QString::fromUtf8(line));
        if (m.hasMatch()) {
            out << m.captured(1);
        }
    }
    return out;
}

void OrcaScreenReader::markHere()
{
    m_mark = spoken().size();
}

QString OrcaScreenReader::waitToSay(const QString &words, int ms)
{
    QString found;
    waitServingScreenReader(
        [&] {
            const QStringList all = spoken();
            for (int i = m_mark; i < all.size(); ++i) {
                if (all.at(i).contains(words)) {
                    found = all.at(i);
                    return true;
                }
            }
            return false;
        },
        ms);
    return found;
}

QString OrcaScreenReader::saidSinceMark()
{
    return spoken().mid(m_mark).join(QLatin1Char('\n'));
}
