// The receiver's questions to the person on a desktop whose window manager
// reparents and composites (metacity): an invitation to cast and a file
// offer, each asked through the fake receiver's own channel and left every
// way a person or another program can: Escape, the manager's close, Alt+F4,
// destroyed from outside. Each way out answers the receiver what Cancel
// answers, at once (never its time-out's answer), and leaves the question
// off the screen with the main window on it.

#include "mainwindow/receiverrequestgate.h"
#include "uikit/dialogpublic.h"
#include "uikit/dialogsavefile.h"

#include <QJsonObject>

#include "tests/mainwindow/desktopwindowfixture.h"
#include "tests/mainwindow/waysout.h"

namespace
{

class QuestionsWaysOutTest : public DesktopWindowFixture
{
protected:
    void SetUp() override
    {
        DesktopWindowFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        loadLookAsMain();
        OvelaClientMain::setInvateCastAutoAccept(0);
    }
    // Connected over the moderator channel, the window shown as the program
    // shows it.
    void connectShown()
    {
        ASSERT_TRUE(startReceiver());
        ASSERT_TRUE(launchAsMain(window));
        ASSERT_TRUE(waitUntil([this] { return page() == form().page_devices; }));
        ASSERT_TRUE(connectTyped());
    }
    // The values the receiver has been sent under `key`, in order.
    QList<int> answers(const char *key)
    {
        QList<int> values;
        for (const QJsonObject &object : receiver.moderator().objects()) {
            if (object.contains(QLatin1String(key))) {
                values << object.value(QLatin1String(key)).toInt(-1);
            }
        }
        return values;
    }
    // The question asked by `line`, left `way`: the receiver is answered
    // `cancel` under `key` once, and the question is off the screen.
    void leaveQuestion(QWidget *question, const QByteArray &line, WayOut way, const char *key,
                       int cancel)
    {
        const QList<int> before = answers(key);
        receiver.moderator().pushLine(line);
        ASSERT_TRUE(waitUntil([&] {
            return question->isVisible() && isViewable(display, question->winId());
        })) << "the question never came";
        if (way == WayOut::Escape) {
            saveScreenPicture(QStringLiteral("question_%1").arg(QLatin1String(key)));
        }
        ASSERT_NO_FATAL_FAILURE(leaveWindow(display, x, question, way));
        ASSERT_TRUE(waitUntil([&] { return answers(key).size() > before.size(); }))
            << "the receiver was never answered";
        EXPECT_EQ(answers(key), QList<int>(before) << cancel);
        EXPECT_TRUE(waitUntil([&] { return !question->isVisible(); }, 5000))
            << "the question stayed up";
        EXPECT_TRUE(waitUntil([&] { return isViewable(display, window->winId()); }, 5000))
            << "the main window is not on screen";
        // The receiver's next question comes after a pause, not as a repeat
        // of this one.
        waitUntil([] { return false; }, ReceiverRequestGate::kQuietMs + 200);
        EXPECT_EQ(answers(key).size(), before.size() + 1) << "answered more than once";
    }
};

// An invitation left every way is denied (0), as its Deny answers; its own
// time-out would answer 2 ten seconds later.
TEST_F(QuestionsWaysOutTest, EveryWayOutOfAnInvitationDeniesIt)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(connectShown());
    for (const WayOut way : kEveryWayOut) {
        SCOPED_TRACE(nameOf(way));
        ASSERT_NO_FATAL_FAILURE(leaveQuestion(window->inviteDialog(),
                                              R"({"inviteCast":"Fake Receiver"})", way,
                                              "replyCastInvite", 0));
        EXPECT_FALSE(window->inviteTimer()->isActive());
        EXPECT_EQ(log->count(QStringLiteral("Starting screen mirror to")), 0);
    }
}

// A file offer left every way is refused (2), as its Cancel refuses it, and
// nothing is downloaded.
TEST_F(QuestionsWaysOutTest, EveryWayOutOfAFileOfferRefusesIt)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(connectShown());
    receiver.moderator().pushLine(R"({"castMode":1})");
    ASSERT_TRUE(waitUntil([&] { return window->receiverState().castMode == CastMode::Free; }));
    int file = 0;
    for (const WayOut way : kEveryWayOut) {
        SCOPED_TRACE(nameOf(way));
        // A file of its own each: not a repeat of the one refused before.
        const QByteArray offer = R"({"requestShareFile":"http://127.0.0.2:1/files/offer)" +
                                 QByteArray::number(++file) + R"(.txt"})";
        ASSERT_NO_FATAL_FAILURE(
            leaveQuestion(window->saveFileDialog(), offer, way, "replyShareFile", 2));
        EXPECT_FALSE(window->isDownloading());
    }
}

} // namespace
