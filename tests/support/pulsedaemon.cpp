/*
 * Starts a pulseaudio process from a generated script in a temporary folder of its own and plays
 * sine tones into it through pacat processes. start() returns true only after the log shows the
 * startup line and the socket accepts a connection; then it sets m_server and PULSE_SERVER, and
 * playTone() refuses to run while m_server is empty. The folder holds the socket, script, log and
 * tone files, so stop() ends the players and the daemon before it removes it.
 */
#include "tests/support/pulsedaemon.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
bool socketAccepts(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    // A path as long as sun_path is refused too: the zeroed address must keep one byte for the
    // terminating null, so 107 bytes fit into 108.
    if (size_t(p.size()) >= sizeof addr.sun_path) {
        ::close(fd);
        return false;
    }
    memcpy(addr.sun_path, p.constData(), size_t(p.size()));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// Reads the whole log anew at each call; a log that does not exist yet counts as not complete.
bool startupComplete(const QString &logPath)
{
    QFile log(logPath);
    return log.open(QIODevice::ReadOnly) && log.readAll().contains("Daemon startup complete.");
}

// The daemon's errors, for the test's output when it did not come up.
void reportErrors(const QString &logPath)
{
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly)) {
        return;
    }
    for (const QByteArray &line : log.readAll().split('\n')) {
        if (line.startsWith("E: ")) {
            std::fprintf(stderr, "pulseaudio: %s\n", line.constData());
        }
    }
}
} // namespace

PulseDaemon::~PulseDaemon()
{
    stop();
}

bool PulseDaemon::start(const std::vector<Sink> &sinks, int timeoutMs)
{
    // A second start() replaces the first daemon, its tones and its folder; without this the old
    // folder's name would be lost.
    stop();
    // A short path: unix socket paths are limited to 107 bytes.
    m_dir = QDir::tempPath() + QStringLiteral("/pa-") +
            QUuid::createUuid().toString(QUuid::Id128).left(8);
    QDir().mkpath(m_dir + QStringLiteral("/runtime"));
    QDir().mkpath(m_dir + QStringLiteral("/state"));
    QFile::setPermissions(m_dir + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString socketPath = m_dir + QStringLiteral("/runtime/native");
    QString script =
        QStringLiteral("load-module module-native-protocol-unix socket=%1 auth-anonymous=1\n")
            .arg(socketPath);
    // A sink with channels = 1 gets " channels=1" at the end of its line; with 0 the argument is
    // left out. Names and descriptions go into the script unescaped, so a quote in one would break
    // its line.
    for (const Sink &sink : sinks) {
        script += QStringLiteral("load-module module-null-sink sink_name=%1 "
                                 "sink_properties=\"device.description='%2'\"%3\n")
                      .arg(sink.name, sink.description,
                           sink.channels > 0 ? QStringLiteral(" channels=%1").arg(sink.channels)
                                             : QString());
    }
    // front() needs at least one sink; without sinks the script only opens the socket.
    if (!sinks.empty()) {
        script += QStringLiteral("set-default-sink %1\n").arg(sinks.front().name);
    }
    QFile file(m_dir + QStringLiteral("/default.pa"));
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(script.toUtf8());
    // Closing flushes the script to disk before the daemon is started to read it.
    file.close();

    m_daemon = std::make_unique<DaemonProcess>();
    // No display and no session bus: the daemon would otherwise autolaunch a
    // bus on the test's X server and claim its name there, which a second
    // daemon of a parallel test then finds taken.
    QProcessEnvironment env = DaemonProcess::privateEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("PULSE_STATE_PATH"), m_dir + QStringLiteral("/state"));
    env.remove(QStringLiteral("PULSE_SERVER"));
    m_daemon->setProcessEnvironment(env);
    m_daemon->setStandardOutputFile(QProcess::nullDevice());
    // Its log goes to a file (a pipe nobody reads would block it): the
    // startup line tells when the script ran and the daemon kept its names.
    const QString logPath = m_dir + QStringLiteral("/daemon.log");
    m_daemon->setStandardErrorFile(logPath);
    m_daemon->start(QStringLiteral("pulseaudio"),
                    {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                     QStringLiteral("--system=false"), QStringLiteral("--exit-idle-time=-1"),
                     QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
                     QStringLiteral("--log-level=info"), QStringLiteral("--log-target=stderr"),
                     QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"),
                     QStringLiteral("-F"), file.fileName()});
    bool ready = m_daemon->waitForStarted(timeoutMs);
    QElapsedTimer timer;
    timer.start();
    // Ends at the startup line, when the process is gone, or at the timeout. The timer starts
    // after waitForStarted(), which has the same limit of its own, so with 10000 ms a failing
    // start can take about 20 seconds.
    while (ready && timer.elapsed() < timeoutMs && !startupComplete(logPath)) {
        ready = m_daemon->state() == QProcess::Running;
        QThread::msleep(20);
    }
    if (!ready || !startupComplete(logPath) || !socketAccepts(socketPath)) {
        // Before stop(), which deletes the log with the folder.
        reportErrors(logPath);
        stop();
        return false;
    }
    m_server = QStringLiteral("unix:") + socketPath;
    qputenv("PULSE_SERVER", m_server.toUtf8());
    return true;
}

void PulseDaemon::stop()
{
    // The players go first: they are clients of this daemon and read their tones from its folder.
    stopTones();
    if (m_daemon) {
        m_daemon->terminate();
        // Three seconds to end by itself, then it is killed, so that a hanging daemon cannot hold
        // up the test for long.
        if (!m_daemon->waitForFinished(3000)) {
            m_daemon->kill();
            m_daemon->waitForFinished(3000);
        }
        m_daemon.reset();
    }
    if (!m_dir.isEmpty()) {
        QDir(m_dir).removeRecursively();
        m_dir.clear();
    }
    // The next test of this process must not find a server that is gone.
    if (!m_server.isEmpty() && qgetenv("PULSE_SERVER") == m_server.toUtf8()) {
        // Only while the variable still names this server: a value set since, by another
        // PulseDaemon for instance, stays.
        qunsetenv("PULSE_SERVER");
    }
    m_server.clear();
}

bool PulseDaemon::playTone(double frequencyHz, double amplitude, int durationMs,
                           const QString &sink)
{
    if (m_server.isEmpty()) {
        return false;
    }
    auto player = std::make_unique<DaemonProcess>();
    QStringList args{QStringLiteral("--playback"),     QStringLiteral("--raw"),
                     QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                     QStringLiteral("--channels=2"),   QStringLiteral("--latency-msec=200")};
    if (!sink.isEmpty()) {
        args << QStringLiteral("--device=") + sink;
    }
    QProcessEnvironment env = DaemonProcess::privateEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), m_server);
    player->setProcessEnvironment(env);
    player->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The 64-bit factor keeps the product from overflowing: 60000 ms gives 2646000000, more than
    // an int holds, before the division. 500 ms gives 22050 frames.
    const int frames = int(44100LL * durationMs / 1000);
    // Four bytes a frame: two channels of 16 bits each, so 22050 frames take 88200 bytes.
    QByteArray pcm(frames * 4, '\0');
    auto *s = reinterpret_cast<int16_t *>(pcm.data());
    for (int i = 0; i < frames; ++i) {
        // An amplitude of 1.0 peaks at 32767, the largest 16-bit sample, so it must not exceed
        // 1.0; 0.5 peaks at 16384.
        const auto v = int16_t(
            std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * frequencyHz * i / 44100.0)));
        s[2 * i] = v;
        s[2 * i + 1] = v;
    }
    // From a file: the player reads at playing speed, and a pipe would need
    // an event loop here to be fed.
    QFile tone(m_dir + QStringLiteral("/tone%1.raw").arg(m_players.size()));
    if (!tone.open(QIODevice::WriteOnly) || tone.write(pcm) != pcm.size()) {
        return false;
    }
    tone.close();
    args << tone.fileName();
    player->start(QStringLiteral("pacat"), args);
    if (!player->waitForStarted(5000)) {
        return false;
    }
    // Kept so that the player outlives this call and stopTones() can end it. One that has finished
    // playing stays in the list until then.
    m_players.push_back(std::move(player));
    return true;
}

void PulseDaemon::stopTones()
{
    for (auto &player : m_players) {
        // Killed outright, which cuts a tone short; the wait reaps the process.
        player->kill();
        player->waitForFinished(3000);
    }
    m_players.clear();
}
