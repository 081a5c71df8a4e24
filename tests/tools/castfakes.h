#pragma once

#include "tests/support/fakechannelservers.h"
#include "tests/support/faketextchannelreceiver.h"

#include <QString>

// A receiver as the command-line caster meets it before casting: the text
// channel on TCP 8121 of its own loopback address, and the heartbeat and
// moderator servers on ephemeral ports that its port report names.
class FakeReceiverChannels
{
public:
    struct Kind {
        bool moderator = true;
        bool password = false;
    };
    FakeReceiverChannels(const QString &ip, Kind kind);

    // Starts all three; false (with the reason in error()) when one fails.
    bool start();
    // After start(): every server-information and port-report reply is
    // followed by `bytes` of `pattern`, as a receiver that keeps writing.
    void floodTextReplies(const QByteArray &pattern, int bytes);
    QString error() const { return m_error; }

    FakeTextChannelReceiver text;
    FakeHeartbeatServer heartbeat;
    FakeModeratorServer moderator;

private:
    QByteArray serverInfo() const;
    QByteArray portReport() const;

    Kind m_kind;
    QString m_error;
};

// The caster's log file, where kivrun-cast writes it, and its text (empty
// when there is none).
QString castLogPath();
QString castLogText();

// A private X server of this process's own that the casts draw on, never
// the display of whoever runs the tests, whose real desktop would go to the
// fake receiver. Empty when Xvfb could not start.
QString castDisplay();
