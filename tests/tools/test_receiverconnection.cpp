// The caster's connection sequence in process, against the fake receiver.

#include "tools/kivrun-cast/receiverconnection.h"

#include "core/castsettings.h"
#include "tests/tools/castfakes.h"

#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace
{

// The upper bound for one wait on a signal or on the fake receiver. It has to stay well above the
// values in shortTimeouts(), since the unanswered case only ends once the connection's own
// time-out has run.
constexpr int kWaitMs = 15000;

// Limits short enough for a test that lets one run out: with no reply, the connection gives up
// after 1500 ms, far inside the 15000 ms the spies wait.
ReceiverConnection::Timeouts shortTimeouts()
{
    ReceiverConnection::Timeouts t;
    t.permissionMs = 1500;
    t.castModeMs = 3000;
    return t;
}

// A password source with nothing to give. The cases without a password channel pass it merely to
// fill the parameter; in the password case the nullopt is what leads to passwordMissing.
std::optional<QString> noPassword(const QString &)
{
    return std::nullopt;
}

} // namespace

TEST(ReceiverConnection, PasswordGoesOutInUpperCaseAndAMissingOneEndsTheAttempt)
{
    // The first flag turns on the moderator channel, the second the password check, so this
    // receiver lets a cast through on the password alone.
    FakeReceiverChannels receiver(QStringLiteral("127.0.0.227"), {false, true});
    receiver.text.setAcceptedPasswords({QStringLiteral("AB12CD")});
    ASSERT_TRUE(receiver.start()) << receiver.error().toStdString();
    {
        // The password is given in lower case with a space on either side, while the receiver
        // accepts only AB12CD. The attempt therefore succeeds only if the connection both trims
        // the text and puts it in upper case.
        ReceiverConnection connection(QStringLiteral("127.0.0.227"),
                                      [](const QString &) { return QStringLiteral(" ab12cd "); });
        // The spies are attached before start(), so that a signal sent early in the sequence is
        // counted too.
        QSignalSpy allowed(&connection, &ReceiverConnection::castAllowed);
        QSignalSpy accepted(&connection, &ReceiverConnection::passwordAccepted);
        connection.start();
        ASSERT_TRUE(allowed.wait(kWaitMs));
        EXPECT_EQ(accepted.count(), 1);
        EXPECT_FALSE(connection.isModerator());
        connection.leave();
    }
    bool checked = false;
    for (const FakeTextRequest &request : receiver.text.requests()) {
        if (request.raw.startsWith("CHECKPASSWORD\r\nAB12CD")) {
            checked = true;
            // Compares everything received on that connection, not just this request, so extra
            // bytes before or after the password message fail the test.
            EXPECT_EQ(receiver.text.receivedBytes(request.connection),
                      QByteArray("CHECKPASSWORD\r\nAB12CD\r\n\r\n"));
        }
    }
    EXPECT_TRUE(checked);

    ReceiverConnection missing(QStringLiteral("127.0.0.227"), noPassword);
    QSignalSpy noneGiven(&missing, &ReceiverConnection::passwordMissing);
    missing.start();
    EXPECT_TRUE(noneGiven.wait(kWaitMs));
}

// castMode 2 asks for permission; the receiver's reply 2 means nobody answered
// there, which is not a refusal; 1 allows the cast.
TEST(ReceiverConnection, ModeratorPermissionRepliesAndTheirTimeOut)
{
    FakeReceiverChannels receiver(QStringLiteral("127.0.0.228"), {true, false});
    receiver.moderator.setClientInfoExtra(QJsonObject{{"castMode", 2}});
    ASSERT_TRUE(receiver.start()) << receiver.error().toStdString();
    // Counts the permission requests over all cases. The one receiver serves every case and its
    // lines add up, so the third case has to wait for a third requestCast line; a fixed count of
    // one would be met by the first case's request.
    int requests = 0;
    // Raises the expected count on each call, so it must be called exactly once per case, after
    // askingPermission.
    auto requested = [&] {
        ++requests;
        return receiver.moderator.waitFor(
            [&](const QList<QByteArray> &lines) {
                int count = 0;
                for (const QByteArray &line : lines) {
                    count += line.contains("requestCast") ? 1 : 0;
                }
                return count >= requests;
            },
            kWaitMs);
    };
    struct Case {
        const char *reply; // empty: none
        const char *outcome;
    } cases[] = {{R"({"replyCastRequest":2})", "unanswered"},
                 {R"({"replyCastRequest":0})", "denied"},
                 {R"({"replyCastRequest":1})", "allowed"},
                 {"", "unanswered"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        ReceiverConnection connection(QStringLiteral("127.0.0.228"), noPassword, shortTimeouts());
        QSignalSpy asking(&connection, &ReceiverConnection::askingPermission);
        QSignalSpy allowed(&connection, &ReceiverConnection::castAllowed);
        QSignalSpy denied(&connection, &ReceiverConnection::castRequestDenied);
        QSignalSpy unanswered(&connection, &ReceiverConnection::castRequestUnanswered);
        connection.start();
        ASSERT_TRUE(asking.wait(kWaitMs));
        ASSERT_TRUE(requested());
        // With an empty reply nothing is pushed, and the outcome has to come from the 1500 ms
        // permission time-out.
        if (*c.reply != '\0') {
            receiver.moderator.pushLine(c.reply);
        }
        // A reference to one of the three spies, chosen by the outcome's name; any name other than
        // allowed or denied selects unanswered.
        QSignalSpy &expected = QByteArray(c.outcome) == "allowed"  ? allowed
                               : QByteArray(c.outcome) == "denied" ? denied
                                                                   : unanswered;
        // The count is looked at first because the signal may already have come while requested()
        // was waiting. wait() only notices a new emission and would then run to its full time.
        EXPECT_TRUE(expected.count() > 0 || expected.wait(kWaitMs));
        // Together with the line above, this shows that the expected signal came once and neither
        // of the others came at all.
        EXPECT_EQ(allowed.count() + denied.count() + unanswered.count(), 1);
        connection.leave();
    }
}

// A safe mode reported once the cast is allowed is still handed on, for a
// session that has not sent its SETUP yet; so is a later change.
TEST(ReceiverConnection, SafeModeReportsAfterTheCastIsAllowedAreHandedOn)
{
    FakeReceiverChannels receiver(QStringLiteral("127.0.0.240"), {true, false});
    // castMode 1 lets the cast start without a permission request, so no reply is pushed here.
    receiver.moderator.setClientInfoExtra(QJsonObject{{"castMode", 1}});
    ASSERT_TRUE(receiver.start()) << receiver.error().toStdString();
    ReceiverConnection connection(QStringLiteral("127.0.0.240"), noPassword, shortTimeouts());
    QSignalSpy allowed(&connection, &ReceiverConnection::castAllowed);
    QSignalSpy reports(&connection, &ReceiverConnection::safeModeReported);
    connection.start();
    ASSERT_TRUE(allowed.wait(kWaitMs));
    EXPECT_FALSE(connection.isSafeMode());
    // No report may come before the push below, otherwise the first one taken from the spy would
    // not be the answer to it.
    EXPECT_EQ(reports.count(), 0);
    receiver.moderator.pushLine(R"({"safeMode":true})"
                                "\n");
    ASSERT_TRUE(reports.wait(kWaitMs));
    // takeFirst() also empties the spy, so the next report read is the one for the change back to
    // false.
    EXPECT_EQ(reports.takeFirst().at(0).toBool(), true);
    EXPECT_TRUE(connection.isSafeMode());
    receiver.moderator.pushLine(R"({"safeMode":false})"
                                "\n");
    ASSERT_TRUE(reports.wait(kWaitMs));
    EXPECT_EQ(reports.takeFirst().at(0).toBool(), false);
    connection.leave();
}

// A legacy receiver: casting is allowed once the keep-alive has its first
// answer, and leaving says goodbye on the text channel with the client name.
TEST(ReceiverConnection, LegacyReceiverIsAllowedAfterTheKeepAliveAndGetsAGoodbye)
{
    // Set before the connection is made, because the goodbye checked below carries this name in
    // its second line.
    CastSettings::setClientName(QStringLiteral("Caster PC"));
    FakeReceiverChannels receiver(QStringLiteral("127.0.0.229"), {false, false});
    ASSERT_TRUE(receiver.start()) << receiver.error().toStdString();
    ReceiverConnection connection(QStringLiteral("127.0.0.229"), noPassword);
    QSignalSpy allowed(&connection, &ReceiverConnection::castAllowed);
    connection.start();
    ASSERT_TRUE(allowed.wait(kWaitMs));
    EXPECT_TRUE(receiver.moderator.lines().isEmpty()) << "no moderator channel";
    connection.leave();
    int goodbyes = 0;
    for (const FakeTextRequest &request : receiver.text.requests()) {
        if (request.command == "sayByebye") {
            ++goodbyes;
            EXPECT_EQ(request.raw, QByteArray("sayByebye\r\nCaster PC\r\n2\r\n\r\n"));
        }
    }
    EXPECT_EQ(goodbyes, 1);
    connection.leave(); // once only
    EXPECT_TRUE(receiver.text.waitForRequests(1, 100));
}
