// The incoming-file and touch-back dialogs, the message box and the English
// catalogue beneath the chosen language.

#include "core/loghub.h"
#include "core/tickclock.h"
#include "core/uilanguage.h"
#include "tests/support/capturedlog.h"
#include "tests/uikit/screenoverride.h"
#include "uikit/dialogsavefile.h"
#include "uikit/dialogtouchtip.h"
#include "uikit/messagebox.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace
{

// English texts for the dialogs of this file, installed once per process.
void useEnglish()
{
    // The static pointer outlives each call, so a test that calls this again adds no second
    // translator. Being a child of the application object, the owner keeps the texts installed for
    // every later test of the process. An ASSERT that fails here leaves this helper only; the
    // calling test goes on.
    static QObject *owner = nullptr;
    if (!owner) {
        owner = new QObject(qApp);
        ASSERT_TRUE(installUiTranslation(QString::fromLatin1(kEnglishTranslation), owner));
    }
}

// A tick clock the test moves by hand.
class FakeClock
{
public:
    // The source reads this very object through the captured pointer, so the clock must stay alive
    // for as long as it is installed.
    FakeClock()
    {
        TickClock::setSource([this] { return m_now.load(); });
    }
    // The body runs before m_now is destroyed, so the source that reads it is gone first.
    ~FakeClock() { TickClock::reset(); }
    // Advancing wraps modulo 2^32. The start lies 4096 ms before the wrap, so an advance of 5000
    // leaves the counter at 904, and only an unsigned difference still gives 5000.
    void advance(uint32_t ms) { m_now += ms; }

private:
    // Near the wrap, so the tick difference is taken the unsigned way.
    std::atomic<uint32_t> m_now{0xFFFFF000u};
};

// Searches the whole tree below the dialog by object name. A miss records a failure and returns
// null, because ASSERT cannot be used in a function that returns a value; callers use the result
// at once, so the name and type must match the form.
template <typename T> T *child(QWidget *dialog, const char *name)
{
    T *found = dialog->findChild<T *>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

} // namespace

// Each portrait screen expects the same size as its landscape twin, so it is the longer side that
// counts. The size is not in plain proportion to it: 360 x 2560 / 1920 would be 480, where 473 is
// expected.
TEST(DialogSaveFile, SizedFromTheScreensLongerSide)
{
    struct Case {
        int width;
        int height;
        QSize size;
        int pixels;
    };
    const Case cases[] = {{1920, 1080, {360, 254}, 16},
                          {2560, 1440, {473, 331}, 21},
                          {1080, 1920, {360, 254}, 16},
                          {1440, 2560, {473, 331}, 21}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        // The override has to stand before the dialog is built, as the size is read right after
        // construction, without a show.
        ScreenOverride screen(c.width, c.height);
        DialogSaveFile dialog;
        EXPECT_EQ(dialog.size(), c.size);
        for (const char *name : {"label_msg", "btn_cancel", "btn_save"}) {
            // Looking the children up as QWidget lets one loop serve the label and both buttons.
            const QFont font = child<QWidget>(&dialog, name)->font();
            EXPECT_EQ(font.pixelSize(), c.pixels) << name;
            EXPECT_EQ(font.weight(), QFont::Normal) << name;
        }
    }
}

// A chosen path is accepted however old the offer is; only an empty answer is judged by age. Up to
// and including 10000 ms it counts as a rejection, beyond that as a time-out. The age comes from
// the fake clock, so no case really waits.
TEST(DialogSaveFile, SaveAnswersByTheChoiceAndTheOffersAge)
{
    useEnglish();
    struct Case {
        const char *name;
        uint32_t answerAfterMs;
        const char *answer;
        int result;
    };
    const Case cases[] = {
        {"a path 30 s after the offer still accepts", 30000, "/tmp/chosen.pdf", 1},
        {"cancelled at 5 s rejects", 5000, "", 0},
        {"cancelled at exactly 10 s rejects", 10000, "", 0},
        {"cancelled at 11 s has lapsed", 11000, "", DialogSaveFile::kTimedOut},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the dialog and therefore destroyed after it, so the fake source is in
        // place for the dialog's whole life.
        FakeClock clock;
        DialogSaveFile dialog;
        QString caption;
        QString filter;
        dialog.setSaveFileChooser([&](QWidget *, const QString &captionIn, const QString &,
                                      const QString &filterIn,
                                      const DialogSaveFile::Answer &answer) {
            caption = captionIn;
            filter = filterIn;
            clock.advance(c.answerAfterMs);
            answer(QString::fromLatin1(c.answer));
            return nullptr;
        });
        dialog.showMessage("Room 1", "report.pdf");
        dialog.show();
        auto *timer = dialog.findChild<QTimer *>("offerTimer");
        // A fatal check, since the pointer is used on the next lines.
        ASSERT_NE(timer, nullptr);
        EXPECT_TRUE(timer->isActive());
        EXPECT_EQ(timer->interval(), 10000);
        EXPECT_TRUE(timer->isSingleShot());

        QSignalSpy finished(&dialog, &QDialog::finished);
        QTest::mouseClick(child<QPushButton>(&dialog, "btn_save"), Qt::LeftButton);
        // The spy is indexed next, so an emission that did not come must stop the test here. The
        // first index picks the emission, the second its argument, the dialog's result.
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), c.result);
        EXPECT_EQ(dialog.savePath(), QLatin1String(c.answer));
        // A timer left running could end an offer that has already been answered.
        EXPECT_FALSE(timer->isActive());
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(caption, QStringLiteral("Save"));
        EXPECT_EQ(filter, QStringLiteral("All Files(*.*)"));
    }
}

// One dialog serves two offers, and the spy keeps counting across them: the cancel is emission 0,
// the time-out emission 1.
TEST(DialogSaveFile, CancelAndTimeOutEndTheOffer)
{
    DialogSaveFile dialog;
    dialog.showMessage("Room 1", "a.txt");
    dialog.show();
    QSignalSpy finished(&dialog, &QDialog::finished);
    QTest::mouseClick(child<QPushButton>(&dialog, "btn_cancel"), Qt::LeftButton);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
    EXPECT_FALSE(dialog.findChild<QTimer *>("offerTimer")->isActive());

    // The offer timer's time-out.
    dialog.showMessage("Room 1", "b.txt");
    dialog.show();
    // Calls the slot by name, directly, instead of waiting ten seconds for the timer. The name is
    // looked up at run time: after a rename this still compiles, and the count below is what
    // fails.
    QMetaObject::invokeMethod(&dialog, "checkTimeout");
    ASSERT_EQ(finished.count(), 2);
    EXPECT_EQ(finished.at(1).at(0).toInt(), DialogSaveFile::kTimedOut);
}

// The times are chosen to tell the two offers apart. The second comes at 4000 ms and is cancelled
// 9000 ms later: 13000 ms after the first offer, which would be a time-out, but within the ten
// seconds of its own.
TEST(DialogSaveFile, SecondOfferEndsTheFirst)
{
    useEnglish();
    FakeClock clock;
    DialogSaveFile dialog;
    dialog.showMessage("First", "one.txt");
    dialog.show();
    QSignalSpy finished(&dialog, &QDialog::finished);
    clock.advance(4000);
    // Offered while the first is still open. The first must end as rejected inside this call, so
    // that its owner gets an answer before the texts change.
    dialog.showMessage("Second", "two.txt");
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
    const QString text = child<QLabel>(&dialog, "label_msg")->text();
    EXPECT_EQ(text, QStringLiteral("Receiver <font color = #DC4B29>Second</font> is sending you a "
                                   "file: two.txt"));

    // The new offer has its own ten seconds.
    dialog.show();
    dialog.setSaveFileChooser([&](QWidget *, const QString &, const QString &, const QString &,
                                  const DialogSaveFile::Answer &answer) {
        clock.advance(9000);
        answer(QString());
        return nullptr;
    });
    QTest::mouseClick(child<QPushButton>(&dialog, "btn_save"), Qt::LeftButton);
    ASSERT_EQ(finished.count(), 2);
    EXPECT_EQ(finished.at(1).at(0).toInt(), 0);
}

// Only the last part of the offered path may survive, with the backslash a separator too:
// "a\b\c.txt" gives "c.txt". Names that stand for a folder, "." and "..", give an empty proposal.
// The blanks have to go before that check, or " .. " would pass as a name.
TEST(DialogSaveFile, ProposalStaysInTheDownloadFolder)
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The folder must exist, because the dialog turns to the home folder when it does not.
    ASSERT_TRUE(QDir().mkpath(downloads));
    struct Case {
        const char *offered;
        const char *proposed;
    };
    const Case cases[] = {
        {"report.pdf", "report.pdf"},
        {"../../x", "x"},
        {"/abs/y", "y"},
        {".", ""},
        {"..", ""},
        {"dir/..", ""},
        {"", ""},
        {"a\\b\\c.txt", "c.txt"},
        {"trailing/", ""},
        // What a person can see: blanks alone are no name, a line feed or
        // a tab a blank, blanks around the name gone.
        {"   ", ""},
        {"two\nlines.txt", "two lines.txt"},
        {"tab\tbed.txt", "tab bed.txt"},
        {" spaced.txt \r\n", "spaced.txt"},
        {" .. ", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offered);
        // The rule is checked twice: on the static function alone, and below through a press on
        // Save, which shows that the dialog really uses it.
        EXPECT_EQ(DialogSaveFile::proposedName(QLatin1String(c.offered)),
                  QLatin1String(c.proposed));
        DialogSaveFile dialog;
        QString proposal;
        dialog.setSaveFileChooser([&](QWidget *, const QString &, const QString &path,
                                      const QString &, const DialogSaveFile::Answer &answer) {
            proposal = path;
            answer(QString());
            return nullptr;
        });
        dialog.showMessage("Room 1", QLatin1String(c.offered));
        QTest::mouseClick(child<QPushButton>(&dialog, "btn_save"), Qt::LeftButton);
        // With an empty name the proposal is the folder and a closing slash, so the chooser starts
        // in the right place with no file name.
        EXPECT_EQ(proposal, downloads + "/" + QLatin1String(c.proposed));
    }
}

// Save opens the toolkit's chooser without blocking: the press returns with
// the chooser up, modal, over the dialog, in the download folder, or in the
// home folder when there is none (not the working folder). An offer that ends
// while it is up (the next offer, a close by the owner) takes it away.
TEST(DialogSaveFile, TheChooserOpensWithoutBlockingInTheDownloadOrHomeFolder)
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The download, home and working folders have to be told apart: if home equalled either of the
    // others, the directory check below would pass for the wrong reason.
    ASSERT_NE(QDir::cleanPath(downloads), QDir::cleanPath(QDir::homePath()));
    ASSERT_NE(QDir::currentPath(), QDir::homePath());
    struct Case {
        const char *name;
        bool downloadsExist;
        bool endedByNextOffer;
    } cases[] = {
        {"with a download folder, ended by the next offer", true, true},
        {"without one, ended by the owner", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.downloadsExist) {
            ASSERT_TRUE(QDir().mkpath(downloads));
        } else {
            // The folder goes with all its contents, so that the dialog finds none. A folder that
            // is already missing counts as success.
            ASSERT_TRUE(QDir(downloads).removeRecursively());
        }
        DialogSaveFile dialog;
        dialog.showMessage("Room 1", "report.pdf");
        // Modality takes effect when a window is shown, so it is set before show().
        dialog.setModal(true);
        dialog.show();
        QSignalSpy finished(&dialog, &QDialog::finished);
        QTest::mouseClick(child<QPushButton>(&dialog, "btn_save"), Qt::LeftButton);
        // A guarded pointer, because the chooser may be deleted when its offer ends. The check
        // after that accepts both a deleted and a hidden chooser.
        QPointer<QFileDialog> chooser = dialog.findChild<QFileDialog *>();
        ASSERT_TRUE(chooser);
        EXPECT_TRUE(chooser->isVisible());
        EXPECT_EQ(chooser->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(chooser->acceptMode(), QFileDialog::AcceptSave);
        // Both sides are cleaned, so a trailing slash or a doubled separator makes no difference.
        EXPECT_EQ(QDir::cleanPath(chooser->directory().absolutePath()),
                  QDir::cleanPath(c.downloadsExist ? downloads : QDir::homePath()));
        EXPECT_EQ(finished.count(), 0) << "the offer waits for the chooser";
        EXPECT_TRUE(dialog.isVisible());

        if (c.endedByNextOffer) {
            // Both ways of ending the offer must give result 0 and take the chooser away, though
            // nobody answered it.
            dialog.showMessage("Room 2", "next.pdf");
        } else {
            dialog.reject();
        }
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
        EXPECT_TRUE(!chooser || !chooser->isVisible()) << "the chooser outlived its offer";
        dialog.hide();
    }
    // The second case removed the folder; other tests of this process may count on it.
    ASSERT_TRUE(QDir().mkpath(downloads));
}

// A chooser that answers after its offer has ended answers nothing: not the
// offer that ended, not the next one.
TEST(DialogSaveFile, ALateAnswerOfTheChooserCountsForNothing)
{
    DialogSaveFile dialog;
    DialogSaveFile::Answer late;
    // The window lives on the stack, so the dialog may close what a chooser returns but must not
    // delete it.
    QWidget chooserWindow;
    dialog.setSaveFileChooser([&](QWidget *, const QString &, const QString &, const QString &,
                                  const DialogSaveFile::Answer &answer) {
        // The answer is kept beyond the call, as a chooser that does not block would keep it, and
        // used after the offer has ended.
        late = answer;
        chooserWindow.show();
        return &chooserWindow;
    });
    dialog.showMessage("Room 1", "a.txt");
    dialog.show();
    QSignalSpy finished(&dialog, &QDialog::finished);
    QTest::mouseClick(child<QPushButton>(&dialog, "btn_save"), Qt::LeftButton);
    // The press must have reached the chooser; calling an empty answer further down would throw.
    ASSERT_TRUE(late);
    EXPECT_TRUE(chooserWindow.isVisible());
    dialog.showMessage("Room 1", "b.txt");
    dialog.show();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(chooserWindow.isVisible()) << "closed with its offer";
    // A path is given on purpose: were it taken for the second offer, the dialog would accept,
    // finish a second time and hold the path.
    late(QStringLiteral("/tmp/late.txt"));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(dialog.isVisible()) << "the next offer is still asked";
    EXPECT_TRUE(dialog.savePath().isEmpty());
    dialog.hide();
}

// The sender chooses both names, so neither may act as markup or as a placeholder. The "%2" in the
// room name would be replaced by the file name if the two were filled in one after the other.
TEST(DialogSaveFile, NamesFromTheReceiverStayText)
{
    useEnglish();
    const std::shared_ptr<CapturedLog> capture = CapturedLog::install(LogLevel::Trace);

    DialogSaveFile dialog;
    dialog.showMessage("<b>Room</b> %2\r\nX", "%1<img src=x>.txt");
    const QString text = child<QLabel>(&dialog, "label_msg")->text();
    EXPECT_EQ(text, QStringLiteral("Receiver <font color = #DC4B29>&lt;b&gt;Room&lt;/b&gt; %2\r\n"
                                   "X</font> is sending you a file: %1&lt;img src=x&gt;.txt"));
    // The label decides by its text whether it is rich text, and the font tag makes it so. That is
    // why the names have to be escaped.
    EXPECT_EQ(child<QLabel>(&dialog, "label_msg")->textFormat(), Qt::AutoText);

    // With no matching line, value(0) gives an empty string, which the check below reports.
    const QString logged =
        capture->matching(QStringLiteral("DialogSaveFile::showMessage")).value(0);
    // Stopped before the fatal check, so a failure that leaves the test does not leave the capture
    // running.
    capture->stop();
    ASSERT_FALSE(logged.isEmpty());
    EXPECT_FALSE(logged.contains(QLatin1Char('\r')));
    EXPECT_FALSE(logged.contains(QLatin1Char('\n')));
    // The label keeps the line break, but the log drops it, so "%2", the break and "X" become
    // "%2X" and one message stays one line.
    EXPECT_TRUE(logged.contains(QLatin1String("Room&lt;/b&gt; %2X</font>")));
}

TEST(DialogSaveFile, FormTextsInEnglish)
{
    useEnglish();
    DialogSaveFile dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Ovela"));
    EXPECT_EQ(child<QPushButton>(&dialog, "btn_save")->text(), QStringLiteral("Save"));
    EXPECT_EQ(child<QPushButton>(&dialog, "btn_cancel")->text(), QStringLiteral("Cancel"));
    EXPECT_TRUE(dialog.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST(DialogSaveFile, PictureIsACardWithAShadow)
{
    // The pixel positions below hold only for the 360 x 254 window that this screen width gives.
    ScreenOverride screen(1920, 1080);
    DialogSaveFile dialog;
    dialog.showMessage("Room 1", "a.txt");
    dialog.show();
    // Not on X, so not clipped to the card: the shadow stays in the picture.
    EXPECT_TRUE(dialog.mask().isEmpty());
    // Converted to plain ARGB so that alpha and colour can be read from each pixel whatever format
    // the grab has.
    const QImage image = dialog.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(360, 254));
    // The card's body: white and opaque, inside the 10-pixel margin.
    for (const QPoint p : {QPoint(12, 12), QPoint(347, 12), QPoint(12, 241), QPoint(180, 20)}) {
        // The margin of 10 leaves the card columns 10 to 349 and rows 10 to 243. The corner points
        // lie two pixels further in, clear of the card's edge.
        EXPECT_EQ(image.pixel(p), 0xFFFFFFFFu) << p.x() << "," << p.y();
    }
    // The shadow fades outwards: faint black on the margin, darker near the
    // card, nothing at the window's edge.
    const int nearCard = qAlpha(image.pixel(9, 120));
    // Both samples are on row 120, about half way down: column 9 is the last of the margin before
    // the card, column 2 is near the window's edge.
    const int farOut = qAlpha(image.pixel(2, 120));
    EXPECT_EQ(qRed(image.pixel(9, 120)), 0);
    EXPECT_GE(nearCard, 10);
    EXPECT_LT(nearCard, 20);
    EXPECT_GT(nearCard, farOut);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

// This dialog grows more slowly than the screen: from 1920 to 2560, a third more, the width goes
// from 360 to 419 and the font from 15 to 18 pixels.
TEST(DialogTouchTip, SizedFromTheScreensLongerSide)
{
    struct Case {
        int width;
        int height;
        QSize size;
        int pixels;
    };
    const Case cases[] = {
        {1920, 1080, {360, 246}, 15}, {2560, 1440, {419, 286}, 18}, {1080, 1920, {360, 246}, 15}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        ScreenOverride screen(c.width, c.height);
        DialogTouchTip dialog;
        EXPECT_EQ(dialog.size(), c.size);
        for (const char *name : {"label_tip", "btn_repair", "btn_later"}) {
            const QFont font = child<QWidget>(&dialog, name)->font();
            EXPECT_EQ(font.pixelSize(), c.pixels) << name;
            EXPECT_EQ(font.weight(), QFont::Normal) << name;
        }
    }
}

// Only the repair button accepts, and only it may send the repair signal; every other way out must
// leave that count at 0. The signal is counted apart from the result, since either could break
// alone.
TEST(DialogTouchTip, ButtonsEndTheDialog)
{
    struct Case {
        const char *name;
        int result;
        int repairs;
    };
    const Case cases[] = {{"enter", QDialog::Rejected, 0},
                          {"btn_later", QDialog::Rejected, 0},
                          {"btn_close", QDialog::Rejected, 0},
                          {"btn_repair", QDialog::Accepted, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DialogTouchTip dialog;
        dialog.show();
        QSignalSpy repairs(&dialog, &DialogTouchTip::signalRepairTouch);
        QSignalSpy finished(&dialog, &QDialog::finished);
        // "enter" names no widget but picks the keyboard path. The QByteArray makes this a
        // comparison of the characters, not of two pointers.
        if (QByteArray(c.name) == "enter") {
            // Enter goes to the default button, "Later".
            QTest::keyClick(&dialog, Qt::Key_Return);
        } else {
            QTest::mouseClick(child<QPushButton>(&dialog, c.name), Qt::LeftButton);
        }
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), c.result);
        EXPECT_EQ(repairs.count(), c.repairs);
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST(DialogTouchTip, FormTextsInEnglish)
{
    useEnglish();
    DialogTouchTip dialog;
    const QString tip = child<QLabel>(&dialog, "label_tip")->text();
    EXPECT_EQ(tip, QStringLiteral("Touchback control is unavailable. Click \"Repair Now\" to "
                                  "enable the service\n(Admin access required). "));
    // The length counts the line feed and the blank at the end, both easily lost when the
    // catalogue is edited.
    EXPECT_EQ(tip.size(), 100);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Ovela"));
    EXPECT_EQ(child<QPushButton>(&dialog, "btn_repair")->text(), QStringLiteral("Repair Now"));
    EXPECT_EQ(child<QPushButton>(&dialog, "btn_later")->text(), QStringLiteral("Later"));
    EXPECT_TRUE(child<QPushButton>(&dialog, "btn_later")->isDefault());
    // Frameless, system menu, minimise, maximise, on top; the window type is
    // the toolkit's own for a top-level widget.
    EXPECT_EQ(dialog.windowFlags() & ~Qt::WindowType_Mask, Qt::WindowFlags(0x4E800));
}

// A quarter of 1920 is 480 and of 3840 is 960, but 1280 expects 400, not 320: the width has a
// lower bound. The height follows the width at 0.325, so 400 gives 130.
TEST(MessageBox, QuarterOfThePrimaryWidth)
{
    struct Case {
        int width;
        QSize size;
    };
    const Case cases[] = {{1920, {480, 156}}, {1280, {400, 130}}, {3840, {960, 312}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        ScreenOverride screen(c.width, c.width * 9 / 16);
        QPointer<messageBox> box = new messageBox;
        EXPECT_EQ(box->size(), c.size);
        // Equal minimum and maximum sizes keep the user from resizing the box.
        EXPECT_EQ(box->minimumSize(), c.size);
        EXPECT_EQ(box->maximumSize(), c.size);
        // This box is never shown or closed, so nothing else would delete it.
        delete box;
    }
}

TEST(MessageBox, AboutTextsAndClosing)
{
    useEnglish();
    QPointer<messageBox> box = new messageBox;
    box->showAbout();
    EXPECT_EQ(child<QLabel>(box, "label_title")->text(), QStringLiteral("Ovela"));
    EXPECT_EQ(child<QLabel>(box, "label_top")->text(), QStringLiteral("Version: 4.6.1027"));
    EXPECT_FALSE(child<QLabel>(box, "label_middle")->text().isEmpty());
    // A key without a translation comes back as it is, so a text that begins with "str_" means the
    // catalogue lacks it.
    EXPECT_FALSE(child<QLabel>(box, "label_middle")->text().startsWith(QLatin1String("str_")));
    EXPECT_EQ(child<QLabel>(box, "label_bottom")->text(),
              QStringLiteral("Website: <a href=%1>%1</a>").arg(messageBox::kWebsite));
    EXPECT_TRUE(child<QLabel>(box, "label_bottom")->openExternalLinks());
    EXPECT_EQ(child<QPushButton>(box, "btn_ok")->text(), QStringLiteral("OK"));
    box->setMessage("Plain words");
    EXPECT_EQ(child<QLabel>(box, "label_middle")->text(), QStringLiteral("Plain words"));

    box->show();
    QTest::mouseClick(child<QPushButton>(box, "btn_ok"), Qt::LeftButton);
    // The box deletes itself through a deferred delete, which waits for an event loop that this
    // test does not run. Sending those events by hand carries it out, and the guarded pointer
    // turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull());

    QPointer<messageBox> second = new messageBox;
    second->show();
    QTest::mouseClick(child<QPushButton>(second, "btn_close"), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
}

TEST(UiLanguage, EnglishLiesBeneathTheChosenLanguage)
{
    // The raw key unless another test of this process installed English.
    const QString before = QCoreApplication::translate("DialogTouchTip", "str_repair");
    {
        // The owner's lifetime is what keeps the translators installed. When it goes at the end of
        // the block they go too, and the lookup after the block must give what it gave before.
        QObject owner;
        ASSERT_TRUE(installUiTranslation(QStringLiteral(":/lang/zh.qm"), &owner));
        // The chosen language wins where it has the key...
        EXPECT_EQ(QCoreApplication::translate("OvelaClientMain", "Searching for receivers..."),
                  QStringLiteral("正在搜索接收端..."));
        // ...and English fills in where it has not.
        EXPECT_EQ(QCoreApplication::translate("DialogTouchTip", "str_repair"),
                  QStringLiteral("Repair Now"));
    }
    EXPECT_EQ(QCoreApplication::translate("DialogTouchTip", "str_repair"), before);
    {
        QObject owner;
        // A catalogue that cannot be loaded is reported as false, yet the English texts are still
        // there to fall back on.
        EXPECT_FALSE(installUiTranslation(QStringLiteral(":/lang/none.qm"), &owner));
        EXPECT_EQ(QCoreApplication::translate("messageBox", "str_ok"), QStringLiteral("OK"));
    }
    {
        QObject owner;
        EXPECT_TRUE(installUiTranslation(QString::fromLatin1(kEnglishTranslation), &owner));
        // English as the chosen language is installed once, not laid over a second copy of itself.
        EXPECT_EQ(owner.children().size(), 1);
    }
}
