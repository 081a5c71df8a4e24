/*
 * Drives the password dialog against a fake receiver on a loopback address and checks the page
 * shown, the requests sent and the count of failed attempts. Tests that open a prompt hand
 * runPrompt a script, which a zero-delay timer starts once the event loop runs; the script types
 * and clicks while the prompt is open. When the prompt is answered, the test compares the result
 * with the receiver's recorded requests and the counter. That counter lives in a shared helper
 * instance and outlasts each dialog, so it is reset before every fixture test.
 */
#include "connection/connectserverhelper.h"
#include "core/screenmetrics.h"
#include "prompts/dialogpassword.h"
#include "tests/connection/channeltestutil.h"
#include "tests/support/faketextchannelreceiver.h"
#include "tests/support/passwordprompt.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include <functional>

namespace
{

// The English catalogue, loaded as the client loads it by default; installed
// before the dialog is built, so its form shows the English texts.
struct EnglishTranslation {
    QTranslator translator;
    // Kept as a flag because a constructor cannot use ASSERT; SetUp checks it and stops the test
    // if the catalogue did not load.
    bool loaded = false;
    EnglishTranslation()
    {
        loaded = translator.load(QStringLiteral(":/lang/en.qm"));
        QCoreApplication::installTranslator(&translator);
    }
    ~EnglishTranslation() { QCoreApplication::removeTranslator(&translator); }
};

class DialogPasswordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(english.loaded);
        ConnectServerHelper::instance()->resetConnectFailedCount();
        // Stored in upper case because the input field turns letters into capitals before they are
        // sent.
        receiver.setAcceptedPasswords({QStringLiteral("ABCD1234")});
        ASSERT_TRUE(receiver.start()) << receiver.errorString().toStdString();
    }

    // Uses EXPECT because ASSERT returns without a value and so cannot stand in a function that
    // returns one.
    template <typename T> T *child(const char *name)
    {
        T *widget = dialog.findChild<T *>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QWidget *page() { return child<QStackedWidget>("stackedWidget")->currentWidget(); }
    bool onPage(const char *name) { return page() && page()->objectName() == QLatin1String(name); }

    // Sends real key events, so the text passes through the field's input rule as a user's typing
    // would. The field is cleared first, since the keys add to what is there.
    void typeAndSubmit(const QString &text)
    {
        QLineEdit *edit = child<QLineEdit>("lineEdit");
        edit->clear();
        QTest::keyClicks(edit, text);
        QTest::mouseClick(child<QPushButton>("btn_ok"), Qt::LeftButton);
    }

    // Runs a prompt; `script` drives it once it is open. A guard closes the
    // dialog if the script leaves it open.
    bool runPrompt(const QString &stored, bool autoSubmit, const std::function<void()> &script,
                   const QString &name = QStringLiteral("Hall TV"))
    {
        // With the dialog as context, the script is dropped if the dialog goes away before the
        // timer fires.
        QTimer::singleShot(0, &dialog, script);
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &dialog, [this] {
            // Tells a rejection by the guard from one the script caused; both return false from
            // runPrompt.
            timedOut = true;
            dialog.reject();
        });
        // At 15 s the guard fires before the 20 s limit passed below, so a stuck prompt normally
        // ends as a rejection with timedOut set.
        guard.start(15000);
        const std::optional<bool> accepted =
            answerOfPrompt(dialog, QStringLiteral("127.0.0.108"), name, stored, autoSubmit, 20000);
        EXPECT_TRUE(accepted.has_value()) << "the prompt was never answered";
        return accepted.value_or(false);
    }

    int failed() const { return ConnectServerHelper::instance()->connectFailedCount(); }

    FakeTextChannelReceiver receiver{QHostAddress(QStringLiteral("127.0.0.108"))};
    // Members are built in this order and destroyed in reverse, so the translation is installed
    // before the dialog exists and removed after it is gone. Moving it below the dialog would
    // leave the form without English texts.
    EnglishTranslation english;
    DialogPassword dialog;
    bool timedOut = false;
};

TEST_F(DialogPasswordTest, RightEntryIsAcceptedAndSentAsTyped)
{
    const bool accepted = runPrompt(QString(), false, [this] {
        QTest::keyClicks(child<QLineEdit>("lineEdit"), QStringLiteral("abcd1234"));
        EXPECT_EQ(child<QLineEdit>("lineEdit")->text(), QStringLiteral("ABCD1234"));
        QTest::mouseClick(child<QPushButton>("btn_ok"), Qt::LeftButton);
        // No events are processed between the click and this check, so the loading page has to
        // appear within the click itself, before any reply.
        EXPECT_TRUE(onPage("page_loading"));
    });
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(dialog.acceptedPassword(), QStringLiteral("ABCD1234"));
    EXPECT_EQ(failed(), 0);
    ASSERT_EQ(receiver.requests().size(), 1);
    // The request is a command line, one argument line and an empty line that ends it, each closed
    // by a carriage return and line feed.
    EXPECT_EQ(receiver.requests().first().raw, QByteArray("CHECKPASSWORD\r\nABCD1234\r\n\r\n"));
    EXPECT_EQ(child<QLabel>("label_title")->text(),
              QStringLiteral("Enter password or PIN code for Hall TV"));
}

// Every text of the form, in English: no key shows as it stands.
TEST_F(DialogPasswordTest, TheFormShowsItsEnglishTexts)
{
    // Named by what it asks, as a screen reader reads it.
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Enter the password"));
    const struct {
        const char *name;
        const char *text;
    } texts[] = {
        {"label_title", "Enter the password"},
        {"label_empty", "Input cannot be empty"},
        {"btn_cancel", "Cancel"},
        {"btn_ok", "OK"},
        {"label_loading", "Loading..."},
        {"label_error_tip", "Incorrect input or not connected to the same network"},
        {"btn_cancel_2", "Cancel"},
        {"btn_retry", "Re-enter"},
        {"label_error_tip_2", "Incorrect input or not connected to the same network"},
        {"btn_reinput", "Please try again"},
    };
    for (const auto &t : texts) {
        SCOPED_TRACE(t.name);
        QWidget *widget = dialog.findChild<QWidget *>(QLatin1String(t.name));
        ASSERT_NE(widget, nullptr);
        // The table holds only labels and buttons, so whatever is not a label is read as a button.
        // An entry of another type would give a null pointer here.
        const QString shown = qobject_cast<QLabel *>(widget)
                                  ? qobject_cast<QLabel *>(widget)->text()
                                  : qobject_cast<QPushButton *>(widget)->text();
        EXPECT_EQ(shown, QString::fromUtf8(t.text));
    }
}

TEST_F(DialogPasswordTest, WrongEntryShowsRetryPageAndCountsThenRightOneIsAccepted)
{
    const bool accepted = runPrompt(QString(), false, [this] {
        typeAndSubmit(QStringLiteral("WRONG1"));
        // A failed ASSERT leaves only this lambda, not the test; the dialog then stays open until
        // the guard closes it.
        ASSERT_TRUE(waitUntil([this] { return onPage("page_retry"); }, 6000));
        EXPECT_EQ(failed(), 1);
        EXPECT_TRUE(dialog.isVisible());
        QTest::mouseClick(child<QPushButton>("btn_reinput"), Qt::LeftButton);
        EXPECT_TRUE(onPage("page_input"));
        EXPECT_TRUE(child<QLineEdit>("lineEdit")->text().isEmpty());
        typeAndSubmit(QStringLiteral("ABCD1234"));
    });
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(accepted);
    // An accepted password does not reset the counter; the earlier refusal still counts.
    EXPECT_EQ(failed(), 1);
}

TEST_F(DialogPasswordTest, FiveWrongEntriesCloseThePromptAsRejected)
{
    int refusalsSeen = 0;
    const bool accepted = runPrompt(QString(), false, [&] {
        for (int i = 0; i < 5 && dialog.isVisible(); ++i) {
            typeAndSubmit(QStringLiteral("BAD%1").arg(i));
            // Works because the counter starts at 0: round 0 waits for 1 and round 4 waits for 5.
            // The fifth refusal closes the dialog, so the button for another try is not pressed
            // again.
            waitUntil([&] { return failed() > i; }, 6000);
            refusalsSeen = failed();
            if (dialog.isVisible()) {
                QTest::mouseClick(child<QPushButton>("btn_reinput"), Qt::LeftButton);
            }
        }
    });
    EXPECT_FALSE(timedOut);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(refusalsSeen, 5);
    EXPECT_EQ(receiver.requests().size(), 5);
}

TEST_F(DialogPasswordTest, CounterAlreadyAtFiveClosesAtTheFirstRefusal)
{
    for (int i = 0; i < 5; ++i) {
        ConnectServerHelper::instance()->setConnectFailedCountAdd();
    }
    const bool accepted = runPrompt(QString(), false, [this] { typeAndSubmit("BAD"); });
    EXPECT_FALSE(timedOut);
    EXPECT_FALSE(accepted);
    // The refusal raises the count from 5 to 6 and still closes the prompt, so the limit has to
    // hold for values above five too, not just for exactly five.
    EXPECT_EQ(failed(), 6);
}

TEST_F(DialogPasswordTest, CancelSendsNothing)
{
    const bool accepted = runPrompt(QString(), false, [this] {
        QTest::keyClicks(child<QLineEdit>("lineEdit"), QStringLiteral("ABCD1234"));
        QTest::mouseClick(child<QPushButton>("btn_cancel"), Qt::LeftButton);
    });
    EXPECT_FALSE(accepted);
    EXPECT_FALSE(timedOut);
    // Gives a request sent by mistake a moment to arrive before the list is checked.
    QThread::msleep(100);
    EXPECT_TRUE(receiver.requests().isEmpty());
    EXPECT_EQ(failed(), 0);
}

TEST_F(DialogPasswordTest, EmptyEntryIsRefusedLocallyAndInputRuleHolds)
{
    const bool accepted = runPrompt(QString(), false, [this] {
        QTest::mouseClick(child<QPushButton>("btn_ok"), Qt::LeftButton);
        EXPECT_TRUE(child<QLabel>("label_empty")->isVisible());
        EXPECT_EQ(child<QLabel>("label_empty")->text(), QStringLiteral("Input cannot be empty"));
        EXPECT_TRUE(onPage("page_input"));
        // The hyphen, space and dot are dropped, the letters become capitals and the entry stops
        // at eight characters, so the digits 5 to 9 are lost. Typing also hides the notice about
        // the empty field.
        QTest::keyClicks(child<QLineEdit>("lineEdit"), QStringLiteral("a-b c.d123456789"));
        EXPECT_FALSE(child<QLabel>("label_empty")->isVisible());
        EXPECT_EQ(child<QLineEdit>("lineEdit")->text(), QStringLiteral("ABCD1234"));
        dialog.reject();
    });
    EXPECT_FALSE(accepted);
    QThread::msleep(100);
    EXPECT_TRUE(receiver.requests().isEmpty());
}

TEST_F(DialogPasswordTest, RefusedAutomaticSubmissionReturnsToAnEmptyInputPage)
{
    const bool accepted = runPrompt(
        QStringLiteral("bad999"), true,
        [this] {
            // Waits on the counter because the refusal of a stored PIN leads back to the input
            // page, not to the retry page that a typed entry gets.
            ASSERT_TRUE(waitUntil([this] { return failed() == 1; }, 6000));
            EXPECT_TRUE(onPage("page_input"));
            EXPECT_TRUE(child<QLineEdit>("lineEdit")->text().isEmpty());
            EXPECT_TRUE(dialog.isVisible());
            dialog.reject();
        },
        QString());
    EXPECT_FALSE(accepted);
    ASSERT_EQ(receiver.requests().size(), 1);
    // The stored PIN is upper-cased by the input rule before it is sent.
    EXPECT_EQ(receiver.requests().first().arguments.value(0), QByteArray("BAD999"));
    // The prompt was opened with an empty name, so the title keeps its general text without a
    // device.
    EXPECT_EQ(child<QLabel>("label_title")->text(), QStringLiteral("Enter the password"));
}

TEST_F(DialogPasswordTest, StatusOfAnAbandonedPromptIsIgnored)
{
    receiver.setSilent(true); // the first check ends only with its 4 s wait
    bool first = runPrompt(QString(), false, [this] {
        typeAndSubmit(QStringLiteral("SLOW1"));
        // Escape rejects the dialog while its check is still waiting for a reply, which leaves
        // that check to end after the prompt is gone.
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_FALSE(first);
    receiver.setSilent(false);
    // The 5 s wait outlasts the first check's 4 s, so its end falls inside this prompt, and it
    // stays well under the 15 s guard.
    const bool second = runPrompt(QString(), false, [this] {
        // The first check's refusal arrives meanwhile and must change nothing.
        waitUntil([] { return false; }, 5000);
        EXPECT_TRUE(onPage("page_input"));
        EXPECT_EQ(failed(), 0);
        typeAndSubmit(QStringLiteral("ABCD1234"));
    });
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(second);
    EXPECT_EQ(failed(), 0);
}

TEST_F(DialogPasswordTest, RetryNoticeRefusesAPromptAndClosesOnPleaseTryAgain)
{
    dialog.showRetryPage();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(onPage("page_retry"));
    // Refused at once: nothing is opened, nothing is answered.
    QSignalSpy answered(&dialog, &DialogPassword::deviceAnswered);
    EXPECT_FALSE(dialog.openForDevice(QStringLiteral("127.0.0.108"), QString(), QString(), false));
    EXPECT_TRUE(onPage("page_retry"));
    // In an open prompt this button returns to the input page; on the bare notice it closes the
    // dialog, and no answer is signalled.
    QTest::mouseClick(child<QPushButton>("btn_reinput"), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), int(QDialog::Rejected));
    EXPECT_EQ(answered.count(), 0);
}

// Does not use the fixture, whose dialog would be built before the override is set; each case
// needs a dialog of its own made afterwards.
TEST(DialogPasswordSize, FollowsTheScreensLongerSide)
{
    struct Case {
        int side;
        QSize size;
        int large, medium, small;
    } cases[] = {{1920, {320, 220}, 18, 16, 14}, {2560, {419, 286}, 23, 21, 18}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.side);
        // The height follows from 16:9, giving 1920 by 1080 and 2560 by 1440, so the width is the
        // longer side in both cases.
        ScreenMetrics::setOverride(QRect(0, 0, c.side, c.side * 9 / 16));
        DialogPassword dialog;
        EXPECT_EQ(dialog.size(), c.size);
        EXPECT_EQ(dialog.findChild<QLabel *>("label_title")->font().pixelSize(), c.large);
        EXPECT_EQ(dialog.findChild<QPushButton *>("btn_ok")->font().pixelSize(), c.medium);
        EXPECT_EQ(dialog.findChild<QLabel *>("label_empty")->font().pixelSize(), c.small);
        EXPECT_TRUE(dialog.testAttribute(Qt::WA_TranslucentBackground));
        // Comparing with the whole mask requires every one of its bits; a plain truth test would
        // pass with a single one. Other flags may be set as well.
        EXPECT_EQ(int(dialog.windowFlags() & 0x4e800), 0x4e800);
    }
    ScreenMetrics::clearOverride();
}

} // namespace
