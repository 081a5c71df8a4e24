// The update prompt and the progress window, offscreen.

#include "settings/update/updatemessagedialog.h"
#include "settings/update/updateprogressdialog.h"
#include "tests/support/mouseclick.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTranslator>

#include <gtest/gtest.h>

namespace
{
// Pins the default QLocale to US English, because the tests compare whole strings with a comma
// between thousands and a point before decimals. TearDown sets the system locale as the default,
// not whichever default was set before.
class EnglishLocale : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_F(EnglishLocale, SizesStepThroughTheTruncatedValues)
{
    // The rows sit on the edges of the units: 1023 is still shown in bytes and 1024 is the first
    // KB. 1600000 / 1048576 is about 1.526, shown as 1.53 MB. GB is the largest unit, so 2^40
    // bytes show as 1,024.00 GB and not in a bigger one.
    const struct {
        qint64 bytes;
        const char *shown;
    } cases[] = {{0, "0 Bytes"},
                 {1023, "1,023 Bytes"},
                 {1024, "1.00 KB"},
                 {1536, "1.50 KB"},
                 {1572864, "1.50 MB"},
                 {1600000, "1.53 MB"},
                 {qint64(1) << 40, "1,024.00 GB"}};
    for (const auto &c : cases) {
        EXPECT_EQ(UpdateProgressDialog::formatSize(c.bytes), QLatin1String(c.shown)) << c.bytes;
    }
}

TEST_F(EnglishLocale, ProgressShowsTheSizesAndTheShare)
{
    UpdateProgressDialog dialog;
    dialog.EventDownloadStart();
    EXPECT_TRUE(dialog.isVisible());
    // 512 of 2048 bytes is a quarter, so the bar's value of 25 is a percentage and not a byte
    // count.
    dialog.EventDownloadProgress(512, 2048);
    EXPECT_EQ(dialog.label()->text(), QStringLiteral("Updating(512 Bytes/2.00 KB)"));
    EXPECT_EQ(dialog.progressBar()->value(), 25);

    // Until here the label shows the source text, "Updating"; the English catalogue turns it into
    // "Downloading". The second dialog is created after the translator is installed, so all its
    // texts are looked up with the catalogue in place.
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(":/lang/en.qm")));
    QCoreApplication::installTranslator(&english);
    UpdateProgressDialog translated;
    translated.EventDownloadProgress(512, 2048);
    EXPECT_EQ(translated.label()->text(), QStringLiteral("Downloading(512 Bytes/2.00 KB)"));
    const struct {
        void (UpdateProgressDialog::*slot)();
        const char *text;
    } states[] = {{&UpdateProgressDialog::EventCheckingFile, "Verifying file"},
                  {&UpdateProgressDialog::EventCheckingFileFailed, "File verification failed"},
                  {&UpdateProgressDialog::EventDownloadError, "Download failed"}};
    // The slots run one after another on the same dialog, so each text also has to replace the one
    // before it.
    for (const auto &state : states) {
        (translated.*state.slot)();
        EXPECT_EQ(translated.label()->text(), QLatin1String(state.text));
    }
    EXPECT_EQ(translated.windowTitle(), QStringLiteral("Ovela"));
    QCoreApplication::removeTranslator(&english);
}

TEST_F(EnglishLocale, AnUnknownTotalShowsABusyBar)
{
    UpdateProgressDialog dialog;
    dialog.EventDownloadStart();
    // A minimum and maximum of 0 is how QProgressBar is told to show a busy indicator. Both -1 and
    // 0 count as an unknown total, so no share is worked out from them.
    for (qint64 total : {qint64(-1), qint64(0)}) {
        dialog.EventDownloadProgress(4096, total);
        EXPECT_EQ(dialog.progressBar()->minimum(), 0);
        EXPECT_EQ(dialog.progressBar()->maximum(), 0) << total;
    }
    // A known total after unknown ones has to bring the range back to 0..100, or the bar would
    // stay busy.
    dialog.EventDownloadProgress(50, 100);
    EXPECT_EQ(dialog.progressBar()->maximum(), 100);
    EXPECT_EQ(dialog.progressBar()->value(), 50);
}

TEST(UpdateWindows, CancelInTheProgressWindowAndClosingThePromptEndTheClient)
{
    // Declared before both windows because their quit callbacks hold a reference to it; locals are
    // destroyed in reverse order, so it outlives them. The callbacks only record the code, which
    // lets the test go on after a Cancel.
    QList<int> codes;
    UpdateProgressDialog progress;
    progress.setQuit([&](int code) { codes.append(code); });
    progress.EventDownloadStart();
    ASSERT_TRUE(clickWithMouse(progress.buttonBox()->buttons().at(0)));
    EXPECT_EQ(codes, QList<int>{0});
    EXPECT_TRUE(progress.isVisible()); // until the client has ended

    // Escape and the window manager's close are Cancel too, also once the
    // download has failed: the window never goes while the client stays.
    progress.EventDownloadError();
    // Emptied so that the next checks count from here: reject() adds one 0, and close() then adds
    // the second.
    codes.clear();
    progress.reject();
    EXPECT_EQ(codes, QList<int>{0});
    EXPECT_TRUE(progress.isVisible());
    progress.close();
    // The parentheses keep the comma inside the braces from splitting the macro's argument.
    EXPECT_EQ(codes, (QList<int>{0, 0}));
    EXPECT_TRUE(progress.isVisible());
    codes.clear();

    UpdateMessageDialog prompt;
    prompt.setQuit([&](int code) { codes.append(code); });
    prompt.show();
    prompt.close();
    EXPECT_EQ(codes, QList<int>{0});
}

TEST(UpdateWindows, TheOfferShowsItsNotesDecodedAndNeverOffersIgnore)
{
    // The first row is six percent-encoded bytes that form two characters of three bytes each. The
    // last shows that a decoded %00 ends the text, so "second" is dropped.
    const struct {
        const char *name;
        QByteArray info;
        QString plain;
        bool rich;
    } cases[] = {
        {"escaped UTF-8", "%E6%9B%B4%E6%96%B0", QString::fromUtf8("\xE6\x9B\xB4\xE6\x96\xB0"),
         false},
        {"HTML", "<p>New <b>features</b></p>", QStringLiteral("New features"), true},
        {"stops at a zero byte", "first%00second", QStringLiteral("first"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UpdateMessageDialog prompt;
        // The notes are pasted into the JSON string as they are, so a new row must not hold an
        // unescaped quote or backslash. The version code is sent as a string and read back as the
        // number 122.
        prompt.Slot_EventNewVersion(R"({"versionCode":"122","updateInfo":")" + c.info + "\"}");
        ASSERT_TRUE(prompt.isVisible());
        EXPECT_EQ(prompt.versionCode(), 122);
        EXPECT_EQ(prompt.content()->toPlainText(), c.plain);
        // toHtml() returns markup for plain text too, so the bold weight is what tells notes taken
        // as HTML from plain ones.
        EXPECT_EQ(prompt.content()->toHtml().contains(QStringLiteral("font-weight:600")), c.rich);
        const auto *ignore = prompt.findChild<QPushButton *>(QStringLiteral("BtnIgnore"));
        ASSERT_NE(ignore, nullptr);
        // A child of a hidden window reads as not visible whatever its own state, so this check
        // means something only because the prompt was asserted visible above.
        EXPECT_FALSE(ignore->isVisible());
        EXPECT_TRUE(prompt.findChild<QPushButton *>(QStringLiteral("BtnOk"))->isVisible());
    }
}

TEST(UpdateWindows, AReplyThatIsNoObjectShowsNothing)
{
    UpdateMessageDialog prompt;
    // One reply is valid JSON of the wrong kind, the other does not parse; neither may open the
    // prompt.
    prompt.Slot_EventNewVersion("[1,2]");
    prompt.Slot_EventNewVersion("not json");
    EXPECT_FALSE(prompt.isVisible());
}
} // namespace
