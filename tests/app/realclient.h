#pragma once

#include "core/settingsfiles.h"
#include "tests/support/daemonprocess.h"
#include "tests/support/fakereceiver.h"
#include "tests/support/fakesessionreceiver.h"
#include "tests/support/waituntil.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

// What the whole-process tests share: the real program (KIVRUN_BINARY) on a
// private X server, pointed at a fake receiver and its session end on a
// loopback address of the test's network namespace, and ended with them.
class RealClient
{
public:
    // The client's log, in the test home's data folder.
    static QString logPath()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
               "/Kivrun/Kivrun/Kivrun.txt";
    }
    static QString logText()
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

protected:
    explicit RealClient(const char *receiverIp) : receiver{QString::fromLatin1(receiverIp)} {}

    // A run of its own: no log of an earlier case, a named PC (a fresh one
    // asks for a name first) that encodes in software. For each case's SetUp.
    static void prepareRealClient()
    {
        QFile::remove(logPath());
        SettingsFiles::writeKivrun(QStringLiteral("client_name"), QStringLiteral("Desk"));
        SettingsFiles::writeSetting(QStringLiteral("HardwareEncode"), QStringLiteral("0"));
    }

    // The program on Qt's xcb platform on `display`, with `extra` in its
    // environment, started.
    void startRealClient(const QString &display, const QStringList &arguments,
                         const QProcessEnvironment &extra = QProcessEnvironment(),
                         QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel)
    {
        client = std::make_unique<DaemonProcess>();
        QProcessEnvironment environment = client->processEnvironment();
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("DISPLAY", display);
        environment.insert(extra);
        client->setProcessEnvironment(environment);
        client->setProcessChannelMode(channels);
        client->start(QStringLiteral(KIVRUN_BINARY), arguments);
        ASSERT_TRUE(client->waitForStarted(5000));
    }
    // Until the client has connected to the receiver's moderator channel,
    // handling this thread's events (so an early end of the client shows).
    void waitForConnection()
    {
        ASSERT_TRUE(waitUntil(
            [this] {
                return receiver.moderator().connectionCount() > 0 ||
                       client->state() == QProcess::NotRunning;
            },
            20000));
        ASSERT_EQ(client->state(), QProcess::Running)
            << "the client ended early: status " << client->exitStatus() << ", code "
            << client->exitCode();
    }
    // Connected over the moderator channel with casting allowed.
    void allowCasting()
    {
        ASSERT_NO_FATAL_FAILURE(waitForConnection());
        receiver.moderator().pushLine(R"({"castMode":1})");
    }
    // Casting, with a first frame decoded by the session end.
    void waitForCast()
    {
        ASSERT_NO_FATAL_FAILURE(allowCasting());
        ASSERT_TRUE(waitUntil([this] { return session.decodedFrames() > 0; }, 30000))
            << "the cast never showed a frame";
    }
    // Whether the session end heard the cast's TEARDOWN. The fake reads on a
    // thread of its own: what the client sent as it went may be read a
    // moment after it is gone.
    bool heardTeardown()
    {
        return waitUntil(
            [this] {
                for (const FakeSessionReceiver::Request &request : session.requests()) {
                    if (request.method == QLatin1String("TEARDOWN")) {
                        return true;
                    }
                }
                return false;
            },
            5000);
    }
    // The client ended if it still runs, then the fakes.
    void endAll()
    {
        if (client) {
            client->end();
        }
        client.reset();
        session.stop();
        receiver.stop();
    }

    FakeReceiver receiver;
    FakeSessionReceiver session;
    std::unique_ptr<DaemonProcess> client;
};
