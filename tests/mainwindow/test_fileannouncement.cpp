#include "mainwindow/fileannouncement.h"

#include "tests/support/waituntil.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// A receiver's text channel on loopback: what arrives, and an end that it
// closes once it has the first line when asked to.
class TextChannel : public QObject
{
public:
    explicit TextChannel(bool closeAfterFirstLine = false)
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this, closeAfterFirstLine] {
            QTcpSocket *peer = m_server.nextPendingConnection();
            connect(peer, &QTcpSocket::readyRead, this, [this, peer, closeAfterFirstLine] {
                received += peer->readAll();
                if (closeAfterFirstLine) {
                    peer->close();
                }
            });
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QByteArray received;

private:
    QTcpServer m_server;
};

struct Outcome {
    std::vector<bool> outcomes;
    int ticksAtAuth = -1;
    int ticksAtEnd = -1;
};

// Runs one announcement from this thread's loop, with a timer beside it that
// ticks all the while: a step that held the thread would hold the timer too.
Outcome announce(quint16 port, FileAnnouncement::Timings timings)
{
    Outcome run;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(5);
    FileAnnouncement announcement("auth\r\nline\r\n\r\n", "Openfile\r\nOpen /a text/plain \r\n",
                                  timings);
    QObject::connect(&announcement, &FileAnnouncement::authSent, [&] { run.ticksAtAuth = ticks; });
    QObject::connect(&announcement, &FileAnnouncement::finished, [&](bool announced) {
        run.outcomes.push_back(announced);
        run.ticksAtEnd = ticks;
    });
    announcement.start(QHostAddress::LocalHost, port);
    waitUntil([&] { return !run.outcomes.empty(); });
    // Whatever comes later (the peer closing, a late error) answers nothing.
    waitUntil([] { return false; }, 300);
    return run;
}

} // namespace

TEST(FileAnnouncement, SendsAuthThenPausesWithTheLoopRunningThenAnnounces)
{
    TextChannel channel;
    const Outcome run = announce(channel.port(), {4000, 150});
    ASSERT_EQ(run.outcomes, std::vector<bool>{true});
    ASSERT_GE(run.ticksAtAuth, 0);
    EXPECT_GT(run.ticksAtEnd, run.ticksAtAuth);
    ASSERT_TRUE(waitUntil([&] { return channel.received.endsWith(" \r\n"); }));
    EXPECT_EQ(channel.received,
              QByteArray("auth\r\nline\r\n\r\nOpenfile\r\nOpen /a text/plain \r\n"));
}

// Each way the channel fails answers false once, without the pause or the
// connect wait being sat out with the thread held.
TEST(FileAnnouncement, AChannelThatFailsAnswersFalseOnce)
{
    quint16 closedPort = 0;
    {
        QTcpServer gone;
        ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
        closedPort = gone.serverPort();
    }
    TextChannel closing(true);
    const struct Case {
        const char *name;
        quint16 port;
        bool authSent;
    } cases[] = {
        {"nothing listens", closedPort, false},
        {"closed before the second line", closing.port(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = announce(c.port, {4000, 10000});
        EXPECT_EQ(run.outcomes, std::vector<bool>{false});
        EXPECT_EQ(run.ticksAtAuth >= 0, c.authSent);
    }
    EXPECT_EQ(closing.received, QByteArray("auth\r\nline\r\n\r\n"));
}
