// The message, request and invitation dialog on the offscreen platform: its
// size, which page each call shows, which signal each button sends and when,
// and that outside text stays plain text.

#include "tests/support/mouseclick.h"
#include "tests/uikit/screenoverride.h"
#include "uikit/dialogpublic.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace
{

// Drives a DialogPublic through its show calls and mouse clicks, then checks the page, texts,
// signals, visibility and result it ends up with. Child widgets are found by object name, page()
// reads the stacked widget through that same lookup, and Spies counts the three answer signals.
// Spies have to be attached before the show or click they are meant to count, and each test builds
// its own dialog so that no state carries over.
template <typename T> T *child(QObject *parent, const char *name)
{
    T *found = parent->findChild<T *>(QLatin1String(name));
    // EXPECT and not ASSERT, because ASSERT expands to a bare return and does not compile in a
    // function that returns a pointer.
    EXPECT_NE(found, nullptr) << name;
    return found;
}

int page(DialogPublic &dialog)
{
    return child<QStackedWidget>(&dialog, "stackedWidget")->currentIndex();
}

// Construct it after the dialog in the same scope, so that the spies are destroyed before the
// object they watch.
struct Spies {
    explicit Spies(DialogPublic &dialog)
        : cancel(&dialog, &DialogPublic::cancelRequestSignal),
          allow(&dialog, &DialogPublic::allowInviteCastSignal),
          deny(&dialog, &DialogPublic::denyInviteCastSignal)
    {
    }
    QSignalSpy cancel;
    QSignalSpy allow;
    QSignalSpy deny;
};

} // namespace

TEST(DialogPublicSize, FollowsTheLongerScreenSide)
{
    // The two smaller screens give the same 370 x 220, so 1366 does not shrink the dialog. At 3840
    // the result stays a little below double: 718 x 418 with 31 pixel text, not 740 x 440 with 32.
    struct Case {
        int width, height;
        QSize size;
        int textPixels;
    } cases[] = {
        {1920, 1080, {370, 220}, 16},
        {1366, 768, {370, 220}, 16},
        {3840, 2160, {718, 418}, 31},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        // Must be in place before the dialog exists, because the size is read straight after
        // construction without a show.
        ScreenOverride screen(c.width, c.height);
        DialogPublic dialog;
        EXPECT_EQ(dialog.size(), c.size);
        for (const char *name : {"label_msg", "btn_ok", "btn_cancel", "label_request_msg",
                                 "btn_cancel_request", "label_msg_msg", "btn_OK_msg"}) {
            EXPECT_EQ(child<QWidget>(&dialog, name)->font().pixelSize(), c.textPixels) << name;
        }
    }
}

TEST(DialogPublic, EachShowPicksItsPageAndShowsTheTextLiterally)
{
    DialogPublic dialog;
    EXPECT_EQ(page(dialog), 1);
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.windowType(), Qt::Tool);
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Markup on purpose: a label left on automatic format detection would render this as a bold x.
    const QString outside = QStringLiteral("<b>x</b>");
    struct Case {
        void (DialogPublic::*show)(const QString &, const QString &);
        int page;
        const char *label;
    } cases[] = {
        {&DialogPublic::showInvitation, 0, "label_msg"},
        {&DialogPublic::showRequestWaiting, 1, "label_request_msg"},
        {&DialogPublic::showMessage, 2, "label_msg_msg"},
    };
    // One dialog runs through all three calls without being closed, so each show also has to leave
    // the page of the one before.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        (dialog.*c.show)(QStringLiteral("title"), outside);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(page(dialog), c.page);
        auto *label = child<QLabel>(&dialog, c.label);
        EXPECT_EQ(label->text(), outside);
        // text() returns the source string in either format, so only this check tells plain text
        // from rendered markup.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
}

TEST(DialogPublic, ReplacingAnOpenQuestionSendsNoAnswer)
{
    DialogPublic dialog;
    Spies spies(dialog);
    dialog.showInvitation(QString(), QStringLiteral("Room 4 invites you"));
    dialog.showMessage(QString(), QStringLiteral("Connection lost"));
    EXPECT_EQ(page(dialog), 2);
    EXPECT_TRUE(dialog.isVisible());
    dialog.showRequestWaiting(QString(), QStringLiteral("Waiting"));
    dialog.showInvitation(QString(), QStringLiteral("Again"));
    // Counts cannot be negative, so a sum of zero means that none of the three signals was sent.
    EXPECT_EQ(spies.deny.count() + spies.allow.count() + spies.cancel.count(), 0);
}

TEST(DialogPublic, ButtonsCloseFirstThenSendTheirSignal)
{
    struct Case {
        void (DialogPublic::*show)(const QString &, const QString &);
        const char *button;
        int cancel, allow, deny;
        QDialog::DialogCode result;
    } cases[] = {
        {&DialogPublic::showInvitation, "btn_ok", 0, 1, 0, QDialog::Accepted},
        {&DialogPublic::showInvitation, "btn_cancel", 0, 0, 1, QDialog::Rejected},
        {&DialogPublic::showRequestWaiting, "btn_cancel_request", 1, 0, 0, QDialog::Rejected},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        DialogPublic dialog;
        Spies spies(dialog);
        // Starts true so that a signal that never arrives fails the check below as well.
        bool visibleAtSignal = true;
        // Runs inside the emit through a direct connection, so it captures whether the dialog was
        // still open at that moment.
        auto record = [&] { visibleAtSignal = dialog.isVisible(); };
        QObject::connect(&dialog, &DialogPublic::cancelRequestSignal, record);
        QObject::connect(&dialog, &DialogPublic::allowInviteCastSignal, record);
        QObject::connect(&dialog, &DialogPublic::denyInviteCastSignal, record);
        (dialog.*c.show)(QString(), QStringLiteral("question"));
        ASSERT_TRUE(clickWithMouse(child<QPushButton>(&dialog, c.button)));
        EXPECT_EQ(spies.cancel.count(), c.cancel);
        EXPECT_EQ(spies.allow.count(), c.allow);
        EXPECT_EQ(spies.deny.count(), c.deny);
        EXPECT_FALSE(visibleAtSignal);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), c.result);
    }
}

TEST(DialogPublic, AnAcceptSlotThatShowsAMessageSeesIt)
{
    DialogPublic dialog;
    // The slot reopens the dialog from inside the signal. If hiding came after the emit, it would
    // take this new message down with it.
    QObject::connect(&dialog, &DialogPublic::allowInviteCastSignal, [&] {
        dialog.showMessage(QString(), QStringLiteral("The receiver is busy"));
    });
    dialog.showInvitation(QString(), QStringLiteral("Room 4 invites you"));
    ASSERT_TRUE(clickWithMouse(child<QPushButton>(&dialog, "btn_ok")));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(page(dialog), 2);
    EXPECT_EQ(child<QLabel>(&dialog, "label_msg_msg")->text(),
              QStringLiteral("The receiver is busy"));
}

TEST(DialogPublic, OkBlanksTheMessageAndClosesAfterAPause)
{
    DialogPublic dialog;
    Spies spies(dialog);
    dialog.showMessage(QString(), QStringLiteral("Casting stopped"));
    QElapsedTimer clock;
    // Started before the click, so the measured time covers the whole pause.
    clock.start();
    ASSERT_TRUE(clickWithMouse(child<QPushButton>(&dialog, "btn_OK_msg")));
    EXPECT_TRUE(child<QLabel>(&dialog, "label_msg_msg")->text().isEmpty());
    EXPECT_TRUE(dialog.isVisible());
    // Spins the event loop until the dialog hides, for five seconds at most; the pause needs that
    // loop to end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 5000));
    EXPECT_GE(clock.elapsed(), 100);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(spies.deny.count() + spies.allow.count() + spies.cancel.count(), 0);
}
