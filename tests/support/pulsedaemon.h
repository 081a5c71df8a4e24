#pragma once

#include "tests/support/daemonprocess.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// A private sound server for one test: null sinks only, a socket in a
// private runtime folder, anonymous access. start() points PULSE_SERVER of
// this process at it; stop() or the destructor ends it and unsets it again. Works as root (CI):
// the daemon only warns, and the private runtime and state folders keep it
// away from any session server.
class PulseDaemon
{
public:
    struct Sink {
        QString name;
        QString description;
        int channels = 0; // 0: the server's default (2)
    };

    PulseDaemon() = default;
    ~PulseDaemon();
    PulseDaemon(const PulseDaemon &) = delete;
    PulseDaemon &operator=(const PulseDaemon &) = delete;

    // The first sink becomes the default. True once clients can connect.
    bool start(const std::vector<Sink> &sinks, int timeoutMs = 10000);
    void stop();
    QString serverAddress() const { return m_server; }

    // Plays a sine tone (16-bit stereo 44.1 kHz, both channels) into a sink
    // (empty: the default sink) for durationMs; returns at once.
    bool playTone(double frequencyHz, double amplitude, int durationMs, const QString &sink = {});
    void stopTones();

private:
    std::unique_ptr<DaemonProcess> m_daemon;
    std::vector<std::unique_ptr<DaemonProcess>> m_players;
    QString m_dir;
    QString m_server;
};
