// The real Kivrun casting when its X server goes, alone and at the moment a
// SIGTERM comes: the client ends by its own word (exit status 1, as Qt ends
// a program whose display went), never by a signal, and leaves no crash
// report. Before, Xlib's exit() on the capture's thread and Qt's on the
// window's ran the static destructors under the threads still at work. Against fake receivers on
// 127.0.0.2 in the test's own home and network namespace, each round on an X server of its own.

#include "tests/app/realclient.h"
#include "tests/support/netnamespace.h"
#include "tests/support/testrunner.h"
#include "tests/support/xvfbserver.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace
{

const char kReceiverIp[] = "127.0.0.2";
// The end raced the program's other threads: one round in ten or so crashed.
constexpr int kRounds = 8;

struct Loss {
    const char *name;
    bool withTerm; // a SIGTERM to the client as its server goes
};

class XServerLossTest : public ::testing::TestWithParam<Loss>, protected RealClient
{
protected:
    XServerLossTest() : RealClient(kReceiverIp) {}
    void SetUp() override { prepareRealClient(); }
    void TearDown() override
    {
        if (HasFailure()) {
            std::cerr << logText().right(4000).toStdString() << '\n';
        }
        endAll();
    }
};

} // namespace

TEST_P(XServerLossTest, TheClientEndsByItsOwnWord)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_TRUE(receiver.start()) << receiver.errorString().toStdString();
    ASSERT_TRUE(
        session.start(QHostAddress(QString::fromLatin1(kReceiverIp)), liveSessionOptions()));
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        XvfbServer xvfb;
        if (!xvfb.start(1920, 1080)) {
            KIVRUN_NO_PRIVATE_X();
        }
        const int before = session.decodedFrames();
        const int connections = receiver.moderator().connectionCount();
        ASSERT_NO_FATAL_FAILURE(startRealClient(
            xvfb.display(), {QString::fromLatin1(kReceiverIp), QStringLiteral("sharescreen")}));
        ASSERT_TRUE(
            waitUntil([&] { return receiver.moderator().connectionCount() > connections; }, 20000));
        receiver.moderator().pushLine(R"({"castMode":1})");
        ASSERT_TRUE(waitUntil([&] { return session.decodedFrames() > before + 5; }, 30000))
            << "the cast never showed a frame";
        const qint64 pid = client->processId();
        xvfb.stop();
        if (GetParam().withTerm) {
            ::kill(pid_t(pid), SIGTERM);
        }
        ASSERT_TRUE(client->waitForFinished(20000)) << "the client did not end";
        EXPECT_EQ(client->exitStatus(), QProcess::NormalExit)
            << "ended by a signal: " << client->exitCode();
        const QStringList crashes = crashFiles();
        EXPECT_TRUE(crashes.isEmpty()) << crashes.join(' ').toStdString();
        // As one whose display went, or, the SIGTERM first, as asked to quit.
        const int code = client->exitCode();
        EXPECT_TRUE(code == 1 || (GetParam().withTerm && code == 0)) << "exit code " << code;
        for (const QString &path : crashes) {
            QFile::remove(path); // each round by itself
        }

        client.reset();
        receiver.moderator().dropConnections();
    }
}

INSTANTIATE_TEST_SUITE_P(App, XServerLossTest,
                         ::testing::Values(Loss{"ServerGone", false},
                                           Loss{"ServerGoneWithTerm", true}),
                         [](const ::testing::TestParamInfo<Loss> &info) {
                             return std::string(info.param.name);
                         });

int main(int argc, char **argv)
{
    // A cast goes on only while the PC has a usable address.
    NetNamespace::enterWithWiredAdapter();
    return TestRunner::runAll(argc, argv);
}
