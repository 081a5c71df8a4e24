// The real Kivrun asked by its receiver, on a private X server in this test's
// own home and network namespace: the receiver offers files through its own
// moderator channel, and the person takes one slowly (15 s in the save
// chooser) or leaves offers to their own time-outs. While it asks, the window
// reads its receiver on: every heartbeat answer is read as it comes, a rename
// is shown at once, offers that come meanwhile wait or are refused as the
// window's gate says, each offer gets one answer, and a disconnect ends the
// connection and takes the question still up with it. What the person meets
// is written down by the script preloaded into the client (clientscript.cpp,
// "questions"), which also presses for the slow person.
//
// The namespace gets a wired adapter of its own, so that the window's
// network check keeps the connection for the half minute a case takes.

#include "core/jsontext.h"
#include "tests/app/realclient.h"
#include "tests/support/netnamespace.h"
#include "tests/support/scriptedhttpserver.h"
#include "tests/support/testrunner.h"
#include "tests/support/timegaps.h"
#include "tests/support/waituntil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <iostream>
#include <string>

namespace
{

QString s_display;
std::string s_adapterError = "not made yet";
const char kReceiverIp[] = "127.0.0.2";
constexpr int kChooserMs = 15000;
// A question that held the window would hold it for its whole time (10 s and
// more): what the window does meanwhile is bounded well below that, with the
// room a loaded machine needs. The figures are printed.
constexpr qint64 kPromptMs = 6000;
// Heartbeat answers, one a second, read at most this far apart: below the
// shortest question's 10 s, for which a window held by it reads none, and
// far above what a loaded machine stretches a second to.
constexpr qint64 kLongestAnswerGapMs = 8000;
// The incoming-file dialog's own time-out, and room beyond it.
constexpr int kOfferMs = 10000;
constexpr int kPastOfferMs = kOfferMs + 8000;

qint64 wallMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// One line of the script's record: when, and what ("offer shown" ...).
struct Met {
    qint64 atMs = 0;
    QString what;
};

// When the log says a line holding `text` was written (its own time
// stamps), in order.
QList<qint64> loggedAt(const QString &log, const QString &text)
{
    QList<qint64> times;
    for (const QString &line : log.split(QLatin1Char('\n'))) {
        if (line.contains(text)) {
            const QDateTime time =
                QDateTime::fromString(line.mid(6, 23), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
            if (time.isValid()) {
                times << time.toMSecsSinceEpoch();
            }
        }
    }
    return times;
}

class WindowQuestionsTest : public ::testing::Test, protected RealClient
{
protected:
    WindowQuestionsTest() : RealClient(kReceiverIp) {}
    void SetUp() override
    {
        prepareRealClient();
        QFile::remove(eventsPath());
    }
    void TearDown() override
    {
        endAll();
        QFile::remove(logPath());
        QFile::remove(eventsPath());
    }

    static QString eventsPath() { return QDir::homePath() + QStringLiteral("/questions-met.txt"); }
    // The client connected to the fake receiver with its heartbeat running;
    // the script presses for a slow person when chooserMs is not negative.
    void startConnected(int chooserMs, const QString &savePath = QString())
    {
        if (!s_adapterError.empty()) {
            GTEST_SKIP() << "no wired adapter in the namespace (" << s_adapterError
                         << "): the window would call the network lost within the case";
        }
        ASSERT_TRUE(receiver.start()) << receiver.errorString().toStdString();
        QProcessEnvironment environment;
        environment.insert("LD_PRELOAD", QStringLiteral(KIVRUN_CLIENT_SCRIPT));
        environment.insert("KIVRUN_TEST_SCRIPT", "questions");
        environment.insert("KIVRUN_TEST_SCRIPT_EVENTS", eventsPath());
        if (chooserMs >= 0) {
            environment.insert("KIVRUN_TEST_CHOOSER_MS", QString::number(chooserMs));
            environment.insert("KIVRUN_TEST_SAVE_PATH", savePath);
        }
        ASSERT_NO_FATAL_FAILURE(startRealClient(s_display, {QString::fromLatin1(kReceiverIp)},
                                                environment, QProcess::SeparateChannels));
        ASSERT_NO_FATAL_FAILURE(allowCasting());
        ASSERT_TRUE(receiver.moderator().waitForLineContaining("\"heartbeat\"", 20000))
            << "no handshake";
    }
    static QList<Met> met()
    {
        QList<Met> all;
        QFile file(eventsPath());
        if (!file.open(QIODevice::ReadOnly)) {
            return all;
        }
        for (const QByteArray &line : file.readAll().split('\n')) {
            const int blank = line.indexOf(' ');
            if (blank > 0) {
                all << Met{line.left(blank).toLongLong(), QString::fromUtf8(line.mid(blank + 1))};
            }
        }
        return all;
    }
    // When the script met `what` for the n-th time (from 1), handling this
    // thread's events (the file server lives here) until then; -1 if never.
    qint64 waitForMet(const QString &what, int nth, int timeoutMs)
    {
        qint64 at = -1;
        waitUntil(
            [&] {
                int seen = 0;
                for (const Met &entry : met()) {
                    if (entry.what == what && ++seen == nth) {
                        at = entry.atMs;
                        return true;
                    }
                }
                return client->state() == QProcess::NotRunning;
            },
            timeoutMs);
        return at;
    }
    int countMet(const QString &what) const
    {
        int count = 0;
        for (const Met &entry : met()) {
            count += entry.what == what ? 1 : 0;
        }
        return count;
    }
    // The window's answers to file offers, in order.
    QList<int> offerAnswers()
    {
        QList<int> values;
        for (const QJsonObject &object : receiver.moderator().objects()) {
            if (object.contains(QLatin1String("replyShareFile"))) {
                values << object.value(QLatin1String("replyShareFile")).toInt();
            }
        }
        return values;
    }
    static QByteArray offer(const QString &url)
    {
        return "{\"requestShareFile\":\"" + url.toUtf8() + "\"}";
    }
    // The longest time between two heartbeat answers the window read, over
    // [from, to] (wall clock, as the log's stamps), `to` counting as one.
    static qint64 answerGap(qint64 from, qint64 to)
    {
        return longestGapAround(loggedAt(logText(), QStringLiteral("Heartbeat response received")),
                                from, to);
    }
    void expectConnectionHeld()
    {
        EXPECT_EQ(receiver.moderator().connectionCount(), 1) << "the window connected again";
        const QString log = logText();
        EXPECT_EQ(log.count(QStringLiteral("Messenger destroyed")), 0);
        EXPECT_EQ(log.count(QStringLiteral("Heartbeat timeout")), 0);
        EXPECT_EQ(log.count(QStringLiteral("UI layout state changed: 13")), 0)
            << "the network was called lost";
    }
};

// Accepted, and 15 s spent in the save chooser: the connection holds with its
// heartbeat answered throughout, a rename sent meanwhile is shown at once
// (before the chooser closes), and the file comes down to the chosen path
// with one answer and its outcome.
TEST_F(WindowQuestionsTest, AnOfferTakenSlowlyKeepsTheReceiverHeard)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ScriptedHttpServer files;
    ASSERT_TRUE(files.listenOn(kReceiverIp));
    files.serveFile(ScriptedFile(QByteArrayLiteral("the offered file\n")));
    const QString savePath = QDir::homePath() + QStringLiteral("/offered.txt");
    // Each run saves anew: a file left by a run before would have the
    // chooser ask whether to replace it.
    QFile::remove(savePath);
    ASSERT_NO_FATAL_FAILURE(startConnected(kChooserMs, savePath));
    if (IsSkipped()) {
        return;
    }

    const qint64 askedAt = wallMs();
    receiver.moderator().pushLine(offer(files.url(QStringLiteral("/shared/offered.txt"))));
    const qint64 chooserAt = waitForMet(QStringLiteral("chooser shown"), 1, 20000);
    ASSERT_GT(chooserAt, 0) << "Save never opened the chooser";
    waitUntil([] { return false; }, 1000);
    const qint64 renamedAt = wallMs();
    receiver.moderator().pushLine(R"({"deviceName":"Room Renamed"})");
    const qint64 chooserGoneAt =
        waitForMet(QStringLiteral("chooser hidden"), 1, kChooserMs + 20000);
    ASSERT_GT(chooserGoneAt, 0) << "the chooser never closed";
    const bool downloadEnded = waitUntil(
        [&] { return receiver.moderator().waitForLineContaining("\"shareFileStatus\"", 10); },
        20000);

    const QList<qint64> renames =
        loggedAt(logText(), QStringLiteral("UI layout state changed: 29"));
    const qint64 renameShown = renames.isEmpty() ? -1 : renames.first();
    const qint64 gap = answerGap(askedAt, chooserGoneAt);
    std::cout << "[ figure   ] chooser open " << chooserGoneAt - chooserAt
              << " ms; rename shown after " << renameShown - renamedAt
              << " ms; heartbeat answers read at most " << gap << " ms apart\n";

    EXPECT_TRUE(downloadEnded) << "the download never ended";
    EXPECT_GE(chooserGoneAt - chooserAt, kChooserMs - 1000);
    ASSERT_GT(renameShown, 0) << "the rename was never shown";
    EXPECT_LE(renameShown - renamedAt, kPromptMs);
    EXPECT_LT(renameShown, chooserGoneAt) << "the rename waited for the question";
    EXPECT_LE(gap, kLongestAnswerGapMs);
    expectConnectionHeld();
    EXPECT_EQ(offerAnswers(), QList<int>{1});
    QFile saved(savePath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArrayLiteral("the offered file\n"));
    bool done = false;
    for (const QJsonObject &object : receiver.moderator().objects()) {
        done = done || object.value(QLatin1String("shareFileStatus")).toInt(-1) == 1;
    }
    EXPECT_TRUE(done) << "the receiver never heard that the file came down";
}

// Offers left to their own 10-s time-outs, four more coming while the first is
// up: three wait their turn and the fifth is refused at once; the first two
// time out in turn, each answered once, the connection held throughout with
// its heartbeat answered; the receiver's disconnect while the third is up is
// acted on at once, and the question goes with it, unanswered.
TEST_F(WindowQuestionsTest, OffersLeftToTheirTimeOutsWaitTheirTurnUntilTheReceiverGoes)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(startConnected(-1));
    if (IsSkipped()) {
        return;
    }
    const QString base = QStringLiteral("http://127.0.0.2:1/files/");
    const qint64 askedAt = wallMs();
    receiver.moderator().pushLine(offer(base + "a.txt"));
    const qint64 firstShown = waitForMet(QStringLiteral("offer shown"), 1, 20000);
    ASSERT_GT(firstShown, 0) << "the first offer was never shown";
    QByteArray others;
    for (const char *name : {"b.txt", "c.txt", "d.txt", "e.txt"}) {
        others += offer(base + name) + '\n';
    }
    const qint64 othersAt = wallMs();
    receiver.moderator().pushLine(others);
    ASSERT_TRUE(waitUntil([&] { return !offerAnswers().isEmpty(); }, 20000));
    const qint64 refusedAt = wallMs();
    EXPECT_EQ(offerAnswers(), QList<int>{2}) << "the fifth is refused at once";
    EXPECT_EQ(countMet(QStringLiteral("offer hidden")), 0) << "while the first is still up";

    // The first two run out in turn; the third comes up.
    const qint64 thirdShown = waitForMet(QStringLiteral("offer shown"), 3, 2 * kPastOfferMs);
    ASSERT_GT(thirdShown, 0) << "the waiting offers did not come up in turn";
    // The second's answer leaves as the third comes up: on a busy machine it
    // reaches the receiver a moment after the window reports the third.
    waitUntil([&] { return offerAnswers().size() >= 3; }, 5000);
    EXPECT_EQ(offerAnswers(), (QList<int>{2, 2, 2}));
    const qint64 heldUntil = wallMs();
    const qint64 gap = answerGap(askedAt, heldUntil);
    expectConnectionHeld();

    waitUntil([] { return false; }, 1000);
    const qint64 goneAt = wallMs();
    receiver.moderator().pushLine(R"({"disconnectClient":"N"})");
    const qint64 questionGone = waitForMet(QStringLiteral("offer hidden"), 3, kPastOfferMs);
    ASSERT_TRUE(waitUntil(
        [&] { return !loggedAt(logText(), QStringLiteral("Messenger destroyed")).isEmpty(); },
        kPastOfferMs));
    const qint64 ended = loggedAt(logText(), QStringLiteral("Messenger destroyed")).first();
    std::cout << "[ figure   ] fifth offer refused after " << refusedAt - othersAt
              << " ms; heartbeat answers read at most " << gap
              << " ms apart over two time-outs; the disconnect acted on after " << ended - goneAt
              << " ms, its question gone after " << questionGone - goneAt << " ms\n";

    EXPECT_LE(refusedAt - othersAt, kPromptMs);
    EXPECT_GE(thirdShown - firstShown, 2 * kOfferMs - 1000) << "an offer ended before its time";
    EXPECT_LE(gap, kLongestAnswerGapMs);
    EXPECT_LE(ended - goneAt, kPromptMs);
    ASSERT_GT(questionGone, 0) << "the question stayed up for a receiver that has gone";
    EXPECT_LE(questionGone - goneAt, kPromptMs);
    EXPECT_EQ(offerAnswers(), (QList<int>{2, 2, 2})) << "the question of a receiver gone answered";
    EXPECT_EQ(countMet(QStringLiteral("offer shown")), 3) << "d was shown after the receiver went";
}

} // namespace

int main(int argc, char **argv)
{
    s_adapterError = NetNamespace::enterWithWiredAdapter();
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080, &s_display);
}
