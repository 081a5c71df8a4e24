// One user's whole path through the window on a private X server of
// 1920 x 1080: the address typed on the device page, the password answered
// wrong and then right, the share card and "Start Sharing", the live cast with
// frames, sound and pointer at the fake receiver, pause and resume on the
// casting bar, stop and disconnect. Screenshots of each stage are kept under
// artefacts/mainwindow in the build folder.

#include "tests/mainwindow/castingfixture.h"
#include "tests/mainwindow/screenpicture.h"

#include "tests/support/fakeaudioreceiver.h"
#include "tests/support/mouseclick.h"
#include "tests/support/pulsedaemon.h"
#include "tests/support/skipunlessci.h"

#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace
{

// Long and unlike any number, so finding it in the log means it was logged.
constexpr const char *kPassword = "QZ47K1XW";

class EndToEndTest : public CastingFixture
{
protected:
    void SetUp() override
    {
        CastingFixture::SetUp();
        MirrorSessionSeams::restoreRealParts(); // sound, pointer and input for real
    }
    void snapshot(const char *name)
    {
        saveScreenPicture(QStringLiteral("endtoend_%1").arg(QLatin1String(name)));
    }
    // Answers the password prompt while it runs modally, one entry a time.
    void answerPasswords(const QStringList &entries)
    {
        m_entries = entries;
        m_answerer.setInterval(30);
        QObject::connect(&m_answerer, &QTimer::timeout, [this] {
            DialogPassword &dialog = window->passwordDialog();
            if (!dialog.isVisible()) {
                return;
            }
            auto *input = dialog.findChild<QWidget *>(QStringLiteral("page_input"));
            auto *retry = dialog.findChild<QWidget *>(QStringLiteral("page_retry"));
            if (retry && retry->isVisible()) {
                snapshot("2_password_retry");
                clickWithMouse(dialog.findChild<QPushButton *>(QStringLiteral("btn_reinput")));
                return;
            }
            if (!input || !input->isVisible()) {
                m_submitted = false;
                return;
            }
            if (m_submitted || m_entries.isEmpty()) {
                return;
            }
            dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit"))
                ->setText(m_entries.takeFirst());
            clickWithMouse(dialog.findChild<QPushButton *>(QStringLiteral("btn_ok")));
            m_submitted = true;
        });
        m_answerer.start();
    }

    QTimer m_answerer;
    QStringList m_entries;
    bool m_submitted = false;
};

} // namespace

TEST_F(EndToEndTest, AddressPasswordCastPauseResumeStopDisconnect)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        KIVRUN_SKIP_UNLESS_CI("needs the private X server");
    }
    PulseDaemon sound;
    ASSERT_TRUE(sound.start({{"speakers", "Speakers"}}));
    const QString ip = QString::fromLatin1(kReceiverIp);
    FakeAudioReceiver audio;
    ASSERT_TRUE(audio.bind(ip));
    FakeAudioReceiver pointer; // every datagram on the pointer port
    ASSERT_TRUE(pointer.bind(ip, 51050));
    FakeSessionReceiver::Options sessionOptions = liveOptions();
    sessionOptions.portsReplyBody = FakePlist::portsReply(audio.port(), 0, 51050);
    ASSERT_TRUE(startSession(sessionOptions));
    FakeReceiver::Options options;
    options.password = true;
    options.input = true;
    ASSERT_TRUE(startReceiver(options));
    receiver.textChannel().setAcceptedPasswords({QString::fromLatin1(kPassword)});

    window = std::make_unique<OvelaClientMain>();
    QSignalSpy codes(window.get(), &OvelaClientMain::signalNotifyStatus);
    window->show();
    snapshot("0_welcome");
    ASSERT_TRUE(waitUntil([&] { return page() == form().page_devices; }));

    // The address typed into the device page's field, then Return.
    auto *field = form().page_devices->findChild<QLineEdit *>(QStringLiteral("lineEdit_pincode"));
    ASSERT_NE(field, nullptr);
    window->activateWindow();
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    QTest::keyClicks(field, ip);
    snapshot("1_address");
    answerPasswords({QStringLiteral("0000"), QString::fromLatin1(kPassword)});
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return page() == form().page_connected; }, 30000));
    m_answerer.stop();
    EXPECT_EQ(form().connectedDeviceNameLabel->text(), QStringLiteral("Fake Receiver"));
    EXPECT_EQ(form().connectedDeviceIpLabel->text(), ip);
    snapshot("3_connected");

    // Casting allowed by the receiver; the share card, then Start Sharing.
    receiver.moderator().pushLine(R"({"castMode":1})");
    ASSERT_TRUE(waitUntil([&] { return window->receiverState().castMode == CastMode::Free; }));
    ASSERT_TRUE(clickWithMouse(form().widget_12));
    ASSERT_EQ(page(), form().page_select);
    snapshot("4_select");
    ASSERT_TRUE(clickWithMouse(form().startSharingButton));
    ASSERT_TRUE(waitUntil([&] { return page() == form().page_live_preview; }));
    EXPECT_TRUE(window->mirrorBar()->isVisible());
    EXPECT_EQ(window->mirrorBar()->pos(), QPoint(682, 0));
    ASSERT_TRUE(waitUntil([&] { return session.decodedFrames() >= 3; }));
    EXPECT_EQ(session.decodeErrors(), 0);
    ASSERT_TRUE(sound.playTone(440.0, 0.3, 4000));
    EXPECT_GE(audio.receive(5, 8000).size(), 5u) << "sound datagrams";
    EXPECT_FALSE(pointer.receive(1, 5000).empty()) << "pointer datagrams";
    ASSERT_TRUE(receiver.input()->waitForClient(10000)) << "remote input";
    window->showNormal();
    snapshot("5_casting");

    // Pause on the bar: no frames for a second while keep-alives go on.
    desktop_rtsp *cast = window->castingSession();
    ASSERT_TRUE(clickBarItem("widget_main_3"));
    ASSERT_TRUE(waitUntil([&] { return cast->isMirrorPaused(); }));
    snapshot("6_paused");
    // A frame under way when the pause came may still arrive.
    QTest::qWait(300);
    const int framesPaused = session.decodedFrames();
    const size_t optionsPaused = requestsOf(QStringLiteral("OPTIONS")).size();
    QTest::qWait(1200);
    EXPECT_EQ(session.decodedFrames(), framesPaused);
    EXPECT_GT(requestsOf(QStringLiteral("OPTIONS")).size(), optionsPaused);

    // The same item, now in its paused look, resumes.
    ASSERT_TRUE(clickBarItem("widget_main_3"));
    EXPECT_FALSE(cast->isMirrorPaused());
    ASSERT_TRUE(waitUntil([&] { return session.decodedFrames() > framesPaused; }));

    // Stop: TEARDOWN and the connected page.
    ASSERT_TRUE(clickBarItem("widget_main_2"));
    EXPECT_EQ(page(), form().page_connected);
    ASSERT_TRUE(waitUntil([&] { return !requestsOf(QStringLiteral("TEARDOWN")).empty(); }));
    EXPECT_FALSE(window->mirrorBar()->isVisible());
    snapshot("7_stopped");

    // Disconnect.
    ASSERT_TRUE(clickWithMouse(form().connectedDisconnectButton));
    ASSERT_TRUE(waitUntil(
        [&] { return page() == form().page_not_find_device || page() == form().page_devices; }));
    EXPECT_EQ(window->layoutStatus(), codeOf(LayoutStatus::STATUS_DISCONNECTED));
    EXPECT_EQ(window->messenger(), nullptr);
    snapshot("8_disconnected");

    // The layout codes in the order the user's path raised them.
    QList<int> trace;
    for (const QList<QVariant> &args : codes) {
        trace << args.at(0).toInt();
    }
    const QList<int> expected{
        codeOf(LayoutStatus::STATUS_CONNECTING_DIALOG), codeOf(LayoutStatus::STATUS_CONNECTING),
        codeOf(LayoutStatus::STATUS_CONNECTED),         codeOf(LayoutStatus::STATUS_START_MIRROR),
        codeOf(LayoutStatus::STATUS_MIRROR_SUCCESS),    codeOf(LayoutStatus::STATUS_MIRROR_PAUSE),
        codeOf(LayoutStatus::STATUS_MIRROR_RESUME),     codeOf(LayoutStatus::STATUS_MIRROR_STOP),
        codeOf(LayoutStatus::STATUS_DISCONNECTED)};
    int at = 0;
    for (int code : trace) {
        if (at < expected.size() && code == expected.at(at)) {
            ++at;
        }
    }
    EXPECT_EQ(at, expected.size()) << "trace without the path's codes in order";

    EXPECT_FALSE(log->lines().join('\n').contains(QString::fromLatin1(kPassword)));
    sound.stop();
}
