// The receiver's commands pushed over the real moderator channel of the fake
// receiver, the share card with an exclusive device, the permission requests
// and the invitations.

#include "tests/mainwindow/windowfixture.h"
#include "tests/support/mouseclick.h"

#include "connection/messenger.h"
#include "core/reportpacer.h"
#include "mainwindow/forms/dialogtips.h"
#include "mainwindow/receiverrequestgate.h"
#include "platform/hardinfomanager.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>

namespace
{

class ReceiverCommandTest : public WindowFixture
{
protected:
    void connectModerator()
    {
        ASSERT_TRUE(startReceiver());
        build();
        ASSERT_TRUE(connectTyped());
    }
    // Pushes a line and then a screen count the window has not seen, and waits
    // for that one: whatever the first line raised has been raised by then.
    QList<int> push(const QByteArray &line)
    {
        QSignalSpy codes(window.get(), &OvelaClientMain::signalNotifyStatus);
        receiver.moderator().pushLine(line);
        const short sentinel = ++m_sentinel;
        receiver.moderator().pushLine(QByteArray("{\"multiScreen\":") +
                                      QByteArray::number(sentinel) + '}');
        EXPECT_TRUE(waitUntil([&] { return window->receiverState().multiScreen == sentinel; }));
        QList<int> raised;
        for (const QList<QVariant> &args : codes) {
            raised << args.at(0).toInt();
        }
        raised.removeAll(codeOf(LayoutStatus::STATUS_MULTI_SCREEN));
        return raised;
    }
    int sent(const char *needle)
    {
        int count = 0;
        for (const QByteArray &line : receiver.moderator().lines()) {
            count += line.contains(needle) ? 1 : 0;
        }
        return count;
    }
    bool waitSent(const char *needle, int count = 1)
    {
        return waitUntil([=] { return sent(needle) >= count; });
    }
    void setCastMode(short mode)
    {
        receiver.moderator().pushLine(QByteArray("{\"castMode\":") + QByteArray::number(mode) +
                                      '}');
        ASSERT_TRUE(waitUntil([&] { return window->receiverState().castMode == CastMode(mode); }));
    }
    QPushButton *inviteButton(const char *name)
    {
        return window->inviteDialog()->findChild<QPushButton *>(QLatin1String(name));
    }

    short m_sentinel = 100;
};

} // namespace

// (line, layout state before) -> codes raised and what is stored.
TEST_F(ReceiverCommandTest, CommandsBecomeStatesAndFields)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(connectModerator());
    RecordingView view;
    window->setPreviewControl(&view);

    EXPECT_EQ(push(R"({"mirrorMode":2})"), QList<int>{codeOf(LayoutStatus::STATUS_MIRROR_MODE)});
    EXPECT_EQ(window->receiverState().mirrorMode, MirrorMode::ViewOnly);
    EXPECT_EQ(push(R"({"castState":2})"), QList<int>{codeOf(LayoutStatus::STATUS_CAST_STATE)});
    EXPECT_EQ(window->receiverState().castState, 2);
    EXPECT_EQ(push(R"({"hardCodeState":0})"), QList<int>{});
    EXPECT_EQ(window->receiverState().hardCodeState, HardCodeState::RecorderBusy);
    EXPECT_EQ(push(R"({"safeMode":true})"), QList<int>{});
    EXPECT_TRUE(window->receiverState().safeMode);
    EXPECT_EQ(push(R"({"supportMirror":0})"),
              QList<int>{codeOf(LayoutStatus::STATUS_SUPPORT_MIRROR)});
    EXPECT_FALSE(window->receiverState().supportMirror);
    // The stored rotation changes nothing; a new one reaches the open view.
    EXPECT_EQ(push(R"({"rotation":0})"), QList<int>{});
    EXPECT_TRUE(view.resetRotations.isEmpty());
    view.previewing = true;
    EXPECT_EQ(push(R"({"rotation":90})"), QList<int>{});
    EXPECT_EQ(view.resetRotations, QList<int>{90});
    view.previewing = false;
    EXPECT_EQ(push(R"({"exclusiveDeviceIp":"  127.0.0.9 "})"), QList<int>{});
    EXPECT_EQ(window->exclusiveDeviceIp(), QStringLiteral("127.0.0.9"));
    EXPECT_EQ(push(R"({"deviceName":"Hall"})"),
              QList<int>{codeOf(LayoutStatus::STATUS_SERVER_RENAMED)});
    EXPECT_EQ(window->connectedServer().name, QStringLiteral("Hall"));
    EXPECT_EQ(form().connectedDeviceNameLabel->text(), QStringLiteral("Hall"));
    // Another letter case is another name.
    EXPECT_EQ(push(R"({"inviteCast":"hall"})"), QList<int>{});
    EXPECT_EQ(log->count(QStringLiteral("invite cast name is the server name")), 1);
    EXPECT_EQ(push(R"({"requestShareFile":"http://127.0.0.2:8000/a.txt"})"),
              QList<int>{codeOf(LayoutStatus::STATUS_RECEIVER_FILE)});
    EXPECT_EQ(window->downloadUrl(), QStringLiteral("http://127.0.0.2:8000/a.txt"));
    EXPECT_EQ(push(R"({"somethingElse":1})"), QList<int>{});
    // A form the table does not list for a code does nothing.
    window->dealCMD(short(CmdCastMode), QStringLiteral("2"));
    window->dealCMD(short(CmdInviteCast));
    window->dealCMD(short(99), short(1));
    EXPECT_EQ(window->layoutStatus(), codeOf(LayoutStatus::STATUS_MULTI_SCREEN));
    EXPECT_EQ(page(), form().page_connected);

    // The end of the connection after the handshake is silent.
    QSignalSpy codes(window.get(), &OvelaClientMain::signalNotifyStatus);
    receiver.moderator().pushLine(R"({"disconnectClient":"N"})");
    ASSERT_TRUE(waitUntil([&] { return window->messenger() == nullptr; }));
    EXPECT_EQ(codes.at(0).at(0).toInt(), codeOf(LayoutStatus::STATUS_DISCONNECTED));
    EXPECT_TRUE(shownMessage().isEmpty());
}

// Before the handshake reply the end of the connection is a time-out; a
// heartbeat time-out without a cast or reconnect ends it the same way.
TEST_F(ReceiverCommandTest, DisconnectBeforeTheHandshakeIsATimeOut)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_TRUE(startReceiver());
    receiver.moderator().setAnswerClientInfo(false);
    build();
    ConnectServerHelper::instance()->on_btn_enter_clicked(receiver.ip());
    ASSERT_TRUE(waitUntil([this] { return window->messenger() != nullptr; }));
    ASSERT_TRUE(receiver.moderator().waitForConnections(1, kWaitUntilMs));
    ASSERT_EQ(window->layoutStatus(), codeOf(LayoutStatus::STATUS_CONNECTING));
    receiver.moderator().pushLine(R"({"disconnectClient":"N"})");
    ASSERT_TRUE(waitUntil([this] { return window->messenger() == nullptr; }));
    EXPECT_EQ(shownMessage(), QStringLiteral("connect time out!!"));

    window->messageDialog()->hide();
    window->updateLayoutStatus(codeOf(LayoutStatus::STATUS_CONNECTING));
    window->dealCMD(short(CmdHeartbeatTimeout));
    EXPECT_EQ(window->layoutStatus(), codeOf(LayoutStatus::STATUS_CONNECT_TIMEOUT));
    EXPECT_EQ(shownMessage(), QStringLiteral("connect time out!!"));
}

// A receiver that stops answering the heartbeats of a connection it had
// confirmed (its power or network gone) ends it with a word, not silently.
TEST_F(ReceiverCommandTest, HeartbeatTimeOutOnTheConnectedPageIsToldAsATimeOut)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(connectModerator());
    window->dealCMD(short(CmdHeartbeatTimeout));
    EXPECT_EQ(window->layoutStatus(), codeOf(LayoutStatus::STATUS_CONNECT_TIMEOUT));
    EXPECT_EQ(shownMessage(), QStringLiteral("connect time out!!"));
    EXPECT_EQ(window->messenger(), nullptr);
    EXPECT_NE(page(), form().page_connected);
}

// The share card while the receiver is held exclusively: by one of this
// PC's addresses, the selection page; by another, the tip and no request.
TEST_F(ReceiverCommandTest, ShareCardWithAnExclusiveDevice)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    AdapterRecord wired;
    wired.description = QStringLiteral("eth0 (e1000e)");
    wired.type = 6;
    wired.address = QStringLiteral("127.0.0.9");
    wired.gateway = QStringLiteral("127.0.0.1");
    HardInfoManager::setAdapterTableSource(
        [=] { return std::optional<AdapterTable>(AdapterTable{wired}); });
    ASSERT_NO_FATAL_FAILURE(connectModerator());
    window->show(); // a person presses the card on the shown window
    const auto clickCard = [this] { clickWithMouse(form().widget_12); };
    push(R"({"exclusiveDeviceIp":"127.0.0.9"})");
    clickCard();
    EXPECT_EQ(page(), form().page_select);
    EXPECT_TRUE(window->isCastPermitted());

    form().stackedWidget->setCurrentWidget(form().page_connected);
    setCastMode(2);
    push(R"({"exclusiveDeviceIp":"127.0.0.77"})");
    clickCard();
    auto *tip = window->findChild<DialogTips *>();
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(page(), form().page_connected);
    EXPECT_EQ(sent("requestCast"), 0);
    EXPECT_TRUE(waitUntil([&] { return !tip->isVisible(); }, 6000));
    HardInfoManager::resetAdapterTableSource();
}

TEST_F(ReceiverCommandTest, ScreenShareRequests)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(connectModerator());

    // Free: nothing sent, permitted at once.
    setCastMode(1);
    window->requestScreenShareAuthorization();
    EXPECT_TRUE(window->isCastPermitted());
    EXPECT_EQ(page(), form().page_select);
    EXPECT_EQ(sent("requestCast"), 0);

    // Needs permission: sent, the waiting page, then granted.
    form().stackedWidget->setCurrentWidget(form().page_connected);
    setCastMode(2);
    window->requestScreenShareAuthorization();
    EXPECT_FALSE(window->isCastPermitted());
    EXPECT_EQ(window->requestType(), OvelaClientMain::RequestType::ShareScreen);
    EXPECT_EQ(window->requestTimer()->interval(), 11000);
    EXPECT_EQ(page(), form().page_status);
    EXPECT_EQ(statusPage(), form().page_waiting_approval);
    EXPECT_EQ(form().approvalMessageLabel->text(),
              QStringLiteral("Waiting for Fake Receiver to approve..."));
    EXPECT_TRUE(waitSent("\"requestCast\": 7"));
    push(R"({"replyCastRequest":1})");
    EXPECT_TRUE(window->isCastPermitted());
    EXPECT_FALSE(window->requestTimer()->isActive());
    EXPECT_EQ(page(), form().page_select);

    // Refused: the denied page; Try Again asks again.
    window->requestScreenShareAuthorization();
    push(R"({"replyCastRequest":0})");
    EXPECT_EQ(page(), form().page_status);
    EXPECT_EQ(statusPage(), form().page_request_denied);
    EXPECT_FALSE(window->isCastPermitted());
    ASSERT_TRUE(clickWithMouse(form().deniedTryAgainButton));
    EXPECT_TRUE(waitSent("\"requestCast\": 7", 3));
    EXPECT_EQ(statusPage(), form().page_waiting_approval);

    // Cancelled from the waiting page.
    ASSERT_TRUE(clickWithMouse(form().approvalCancelButton));
    EXPECT_EQ(window->layoutStatus(), codeOf(LayoutStatus::RESULT_CANCEL));
    EXPECT_EQ(page(), form().page_connected);
    EXPECT_EQ(statusPage(), form().page_connecting);
    EXPECT_TRUE(waitSent("cancelCastRequest"));
}

TEST_F(ReceiverCommandTest, InvitationsAskedAnsweredAndWithdrawn)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    OvelaClientMain::setInvateCastAutoAccept(0);
    ASSERT_NO_FATAL_FAILURE(connectModerator());
    const QByteArray invite = R"({"inviteCast":"Fake Receiver"})";
    struct Case {
        const char *name;
        const char *button; // nullptr: the timer runs out
        const char *reply;
    } cases[] = {
        {"accepted", "btn_ok", "\"replyCastInvite\": 1"},
        {"denied", "btn_cancel", "\"replyCastInvite\": 0"},
        {"no answer", nullptr, "\"replyCastInvite\": 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        EXPECT_EQ(push(invite), QList<int>{codeOf(LayoutStatus::STATUS_INVITE_CAST)});
        EXPECT_TRUE(window->inviteDialog()->isVisible());
        EXPECT_TRUE(window->inviteTimer()->isActive());
        EXPECT_EQ(window->inviteTimer()->interval(), 10000);
        // Asked again while it is up: the same dialog, its time running on.
        {
            QSignalSpy raised(window.get(), &OvelaClientMain::signalNotifyStatus);
            waitUntil([] { return false; }, 50);
            const int remaining = window->inviteTimer()->remainingTime();
            for (int i = 0; i < 20; ++i) {
                window->dealCMD(short(CmdInviteCast), QStringLiteral("Fake Receiver"));
            }
            EXPECT_EQ(raised.count(), 0);
            EXPECT_LE(window->inviteTimer()->remainingTime(), remaining);
        }
        const int answersBefore = sent("replyCastInvite");
        if (c.button) {
            ASSERT_TRUE(clickWithMouse(inviteButton(c.button)));
        } else {
            window->inviteTimer()->start(0); // its time-out, brought forward
        }
        EXPECT_TRUE(waitSent(c.reply));
        EXPECT_FALSE(window->inviteDialog()->isVisible());
        EXPECT_FALSE(window->inviteTimer()->isActive());
        EXPECT_EQ(log->count(QStringLiteral("Starting screen mirror to")),
                  QString(c.name) == "accepted");
        window->stopMirror(); // the next invitation finds no cast running
        // Asked again at once: no second dialog, and no second answer, as
        // its answer went out just now; asked on and on, it hears the same
        // answer again once that quiet window is over.
        if (QString(c.name) != "accepted") {
            QElapsedTimer repeating;
            repeating.start();
            while (repeating.elapsed() < ReceiverRequestGate::kQuietMs + 500) {
                window->dealCMD(short(CmdInviteCast), QStringLiteral("Fake Receiver"));
                if (repeating.elapsed() < ReceiverRequestGate::kQuietMs - 500) {
                    EXPECT_EQ(sent("replyCastInvite"), answersBefore + 1);
                }
                waitUntil([] { return false; }, 50);
            }
            EXPECT_TRUE(waitSent("replyCastInvite", answersBefore + 2));
            EXPECT_EQ(sent("replyCastInvite"), answersBefore + 2);
            EXPECT_FALSE(window->inviteDialog()->isVisible());
            const QList<QByteArray> lines = receiver.moderator().lines();
            for (int i = lines.size() - 1; i >= 0; --i) {
                if (lines[i].contains("replyCastInvite")) {
                    EXPECT_TRUE(lines[i].contains(c.reply)) << lines[i].toStdString();
                    break;
                }
            }
        }
        // A person's next invitation comes after a pause.
        waitUntil([] { return false; }, ReceiverRequestGate::kQuietMs + 200);
    }

    // Withdrawn: closed, no answer.
    const int answers = sent("replyCastInvite");
    push(invite);
    EXPECT_EQ(push(R"({"cancelCastInvite":"N"})"),
              QList<int>{codeOf(LayoutStatus::STATUS_INVITE_CANCEL)});
    EXPECT_FALSE(window->inviteDialog()->isVisible());
    EXPECT_FALSE(window->inviteTimer()->isActive());

    // Accepted at once when the setting says so. The cast it starts fails
    // (no session receiver here), and that failure (7) and the cast's own
    // restart (32) may come back within the push on a busy machine: only
    // the invitation's own states count.
    OvelaClientMain::setInvateCastAutoAccept(1);
    // The receiver's own repeats of one invitation come closer than this.
    waitUntil([] { return false; }, ReportPacer::kEventRepeatMs + 200);
    QList<int> raised = push(invite);
    raised.removeAll(codeOf(LayoutStatus::STATUS_MIRROR_ERROR));
    raised.removeAll(codeOf(LayoutStatus::STATUS_MIRROR_RECONNECT));
    // 22 runs inside 19's action, so the spy hears it first.
    EXPECT_EQ(raised, (QList<int>{codeOf(LayoutStatus::STATUS_INVITE_ACCEPT),
                                  codeOf(LayoutStatus::STATUS_INVITE_CAST)}));
    // A restart starts the cast once more.
    EXPECT_TRUE(
        waitUntil([this] { return log->count(QStringLiteral("Starting screen mirror to")) >= 1; }));
    EXPECT_FALSE(window->inviteDialog()->isVisible());
    EXPECT_TRUE(waitSent("\"replyCastInvite\": 1", 2));
    EXPECT_EQ(sent("replyCastInvite"), answers + 1);
}
