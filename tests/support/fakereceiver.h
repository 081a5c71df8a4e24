#pragma once

#include "tests/support/fakeaudioreceiver.h"
#include "tests/support/fakechannelservers.h"
#include "tests/support/fakeinputreceiver.h"
#include "tests/support/fakesessionreceiver.h"
#include "tests/support/faketextchannelreceiver.h"

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QString>

#include <memory>

// One whole receiver on one loopback address (127.0.0.N, one per test, or a
// test's own network namespace), for tests of the main window and of casting:
// the text channel on TCP 8121 with its server information, password and port
// report; the heartbeat and moderator servers on ephemeral ports that the port
// report hands to the client; and, when asked, the session receiver (its fixed
// ports), an audio port and the remote-input port.
//
// The parts stay reachable for configuration and for what they recorded. The
// text channel, heartbeat and moderator servers run threads of their own; the
// input receiver lives on the test's thread.
class FakeReceiver
{
public:
    struct Options {
        QString name = QStringLiteral("Fake Receiver");
        bool moderator = true;  // the moderator channel (feature bit 20)
        bool proVersion = true; // feature bit 8
        bool windows = false;   // feature bit 9
        bool password = false;  // asks for a password (feature bit 6)
        bool previewV2 = false; // feature bit 21
        QJsonObject extraInfo;  // further members of the server information
        bool session = false;   // session control, mirror stream and state ports
        bool audio = false;     // an audio port (UDP, ephemeral)
        bool input = false;     // the remote-input port (TCP 52020)
        // The heartbeat and moderator servers on the receiver's own ports
        // (51060, 57395), so that one started again is found where it was.
        bool fixedChannelPorts = false;
    };

    explicit FakeReceiver(const QString &address = QStringLiteral("127.0.0.2"));
    ~FakeReceiver();
    FakeReceiver(const FakeReceiver &) = delete;
    FakeReceiver &operator=(const FakeReceiver &) = delete;

    // Starts every part asked for; false, with the reason in errorString(),
    // when one cannot start (what did start is stopped again).
    bool start(const Options &options);
    bool start() { return start(Options()); }
    void stop();
    QString errorString() const { return m_error; }

    QString ip() const { return m_address.toString(); }
    QHostAddress address() const { return m_address; }
    const Options &options() const { return m_options; }

    // The server information for `options`, as the text channel gives it.
    static QByteArray serverInfo(const Options &options);
    // The port report the text channel gives (the heartbeat and moderator
    // ports), for tests that fill the client's port table themselves.
    QString portReport() const { return m_portReport; }
    // Replaces the server information (name and features) while running.
    void setOptions(const Options &options);

    FakeTextChannelReceiver &textChannel() { return *m_text; }
    FakeHeartbeatServer &heartbeat() { return *m_heartbeat; }
    FakeModeratorServer &moderator() { return *m_moderator; }
    FakeSessionReceiver *session() { return m_session.get(); }
    FakeAudioReceiver *audio() { return m_audio.get(); }
    FakeInputReceiver *input() { return m_input.get(); }

private:
    void updateReplies();

    const QHostAddress m_address;
    Options m_options;
    QString m_error;
    QString m_portReport;
    std::unique_ptr<FakeTextChannelReceiver> m_text;
    std::unique_ptr<FakeHeartbeatServer> m_heartbeat;
    std::unique_ptr<FakeModeratorServer> m_moderator;
    std::unique_ptr<FakeSessionReceiver> m_session;
    std::unique_ptr<FakeAudioReceiver> m_audio;
    std::unique_ptr<FakeInputReceiver> m_input;
};
