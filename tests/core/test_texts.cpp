/*
 * Runs small text, settings, path and start-up helpers against fixed expectations, mostly as
 * tables whose rows are named in the trace of a failure. Some cases touch state that outlives
 * them, such as the stored language, the running-copy gate, the log capture and the C locale.
 * Those cases put it back or let it go before they end, because later cases in the same process
 * start from what is left.
 */
#include "core/appdatapaths.h"
#include "core/asciitext.h"
#include "core/clocale.h"
#include "core/ipv4text.h"
#include "core/secrettext.h"
#include "core/settingsfiles.h"
#include "core/startupservices.h"
#include "tests/support/testlocales.h"

#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>

TEST(Ipv4Text, OnlyAWholeDottedQuadIsAnAddress)
{
    const struct {
        const char *text;
        bool valid;
        quint32 address;
    } cases[] = {
        {"192.168.0.1", true, 0xC0A80001},
        {"  10.0.0.7 ", true, 0x0A000007},
        {"010.001.000.007", true, 0x0A010007}, // leading zeros read as decimal
        {"255.255.255.255", true, 0xFFFFFFFF},
        {"0.0.0.0", true, 0},
        {"192.168.0", false, 0},
        {"256.256.256.256", false, 0},
        {"1.2.3.4567", false, 0},
        {"pin:123456 192.168.0.1", false, 0},
        {"127.1", false, 0},
        {"12345678", false, 0},
        {"0x7f000001", false, 0},
        {"0x7f.0.0.1", false, 0},
        {"1.2.3.4.5", false, 0},
        {"localhost", false, 0},
        {"", false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isValidIp(QString::fromLatin1(c.text)), c.valid);
        const auto parsed = parseIpv4(QString::fromLatin1(c.text));
        // Both entry points must agree on each row, so a caller may check with one and parse with
        // the other.
        EXPECT_EQ(parsed.has_value(), c.valid);
        if (parsed) {
            EXPECT_EQ(parsed->toIPv4Address(), c.address);
        }
    }
}

TEST(SecretText, PinCodesAreRedacted)
{
    // The name before the colon matches in either case and keeps its spelling, and the value is
    // replaced up to the next && or the end of the text. An empty value gets the stars too, and a
    // line break doesn't end the value: "ab\ncd" goes whole.
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"pin:123456", "pin:***"},
        {"startArg&&PIN:654321&&10.0.0.7", "startArg&&PIN:***&&10.0.0.7"},
        {"startArg&&sharescreen", "startArg&&sharescreen"},
        {"pin:", "pin:***"},
        // the reader takes everything after the colon, blanks included
        {"pin: 482913", "pin:***"},
        {"pin:12 34\tx", "pin:***"},
        {"startArg&&pin: 1 2&&sharescreen", "startArg&&pin:***&&sharescreen"},
        {"pin:ab\ncd&&10.0.0.7", "pin:***&&10.0.0.7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(redactPinArguments(QString::fromLatin1(c.in)), QString::fromLatin1(c.out));
    }
}

TEST(StartupServices, LanguageChoosesItsTranslation)
{
    // Holds only while no other language has been stored, which is why the case writes "system"
    // back at its end.
    EXPECT_EQ(getLanguageSetting(), QStringLiteral("system"));
    // An unknown code, an empty one and the upper-case "ZH" all fall back to the English file, so
    // the result names a resource in each of these rows.
    const struct {
        const char *code;
        const char *resource;
    } cases[] = {{"system", ":/lang/en.qm"}, {"tw", ":/lang/tw.qm"}, {"de", ":/lang/en.qm"},
                 {"ko", ":/lang/ko.qm"},     {"", ":/lang/en.qm"},   {"ZH", ":/lang/en.qm"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(translationResourceFor(QString::fromLatin1(c.code)),
                  QString::fromLatin1(c.resource));
    }
    SettingsFiles::writeSetting(QStringLiteral("language"), QStringLiteral("ru"));
    EXPECT_EQ(getLanguageSetting(), QStringLiteral("ru"));
    // Given back for the cases after this one in the same process.
    SettingsFiles::writeSetting(QStringLiteral("language"), QStringLiteral("system"));
}

TEST(StartupServices, WindowIsPlacedBelowTheCentre)
{
    // Plain centring would put the top at (1080 - 600) / 2 = 240; the window sits 74 lower, at
    // 314.
    EXPECT_EQ(startWindowPosition(QRect(0, 0, 1920, 1080), QSize(960, 600)), QPoint(479, 314));
    // A window wider than the screen is not pushed back to the left edge: (800 - 960) / 2 = -80,
    // so it hangs over on both sides.
    EXPECT_EQ(startWindowPosition(QRect(0, 0, 800, 600), QSize(960, 600)), QPoint(-80, 74));
}

TEST(StartupServices, DataFoldersFollowTheUsersDataLocation)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    EXPECT_EQ(appLocalDataLocation(), base + "/Kivrun");
    // The folder has to be there on disk, not just be named by the path.
    EXPECT_TRUE(QDir(base + "/Kivrun").exists());
    EXPECT_EQ(getAppDataPath(), base + "/Kivrun/Kivrun");
    EXPECT_EQ(settingsIniPath(), base + "/Kivrun/settings.ini");
}

TEST(StartupServices, RunningCopyGateIsHeldOncePerProcessGroup)
{
    EXPECT_EQ(isFirstInstance("com.ovela.test"), 0);
    EXPECT_EQ(isFirstInstance("com.ovela.test"), 0); // the holder asks again
    // Taking the gate twice needs one release here before it is asked for afresh; the last release
    // leaves it free for whatever runs next.
    releaseFirstInstance();
    EXPECT_EQ(isFirstInstance("com.ovela.test"), 0);
    releaseFirstInstance();
}

#include "core/loghub.h"
#include "tests/support/capturedlog.h"

TEST(StartupServices, CommandOutputIsLoggedLineByLine)
{
    const std::shared_ptr<CapturedLog> capture = CapturedLog::install(LogLevel::Trace);

    // The doubled backslashes reach printf as escapes, and printf turns them into the real line
    // ends. The output mixes CRLF, LF, a blank line and a last line without an end. Three log
    // lines are expected: the CR is stripped and the blank line dropped.
    runCommandAndLog(QStringLiteral("printf"), {QStringLiteral("first\\r\\nsecond\\n\\nthird")});
    QStringList lines = capture->lines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith(" \"first\" "));
    EXPECT_TRUE(lines[1].endsWith(" \"second\" "));
    EXPECT_TRUE(lines[2].endsWith(" \"third\" "));

    runCommandAndLog(QStringLiteral("/nonexistent/program"), {});
    lines = capture->lines();
    capture->stop();
    // The capture keeps the three earlier lines, so a program that can't be started adds exactly
    // one, an error.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[3].startsWith("ERROR"));
    EXPECT_TRUE(lines[3].contains("Error creating process"));
}

// Under a Turkish locale, where the C library folds 'I' to itself, the ASCII
// helpers fold A-Z and a-z into each other and nothing else; letters outside
// ASCII match only themselves (Qt would fold the Kelvin sign to 'k').
TEST(AsciiText, FoldsAsciiLettersAloneUnderATurkishLocale)
{
    KIVRUN_USE_C_LOCALE(turkish, LC_ALL, "tr_TR.UTF-8");
    const struct {
        const char *a;
        const char *b;
        bool same;
    } cases[] = {
        {"If-Range", "if-range", true},
        {"IF-RANGE", "if-range", true},
        {"Digest ", "DIGEST ", true},
        {".GIF", ".gif", true},
        {"If-Range", "If-Rang", false},
        {"Range", "Ranfe", false},
        {"\xc4\xb0"
         "f",
         "if", false},
        {"\xc3\x89t\xc3\xa9", "\xc3\xa9t\xc3\xa9", false},
        {"@[`{", "`{@[", false},
        {"", "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(AsciiText::equalsIgnoringCase(c.a, c.b), c.same);
        // The QString overload must give the same answer as the one for bytes.
        EXPECT_EQ(AsciiText::equalsIgnoringCase(QString::fromUtf8(c.a), QString::fromUtf8(c.b)),
                  c.same);
    }
    EXPECT_FALSE(AsciiText::equalsIgnoringCase(QStringLiteral("\u212Aivrun"), u"kivrun"));
    EXPECT_TRUE(AsciiText::endsWithIgnoringCase("clip.GIF", ".gif"));
    // A text shorter than the suffix is a plain no, without reading before its start.
    EXPECT_FALSE(AsciiText::endsWithIgnoringCase("gif", ".gif"));
    EXPECT_EQ(AsciiText::toLower(u"KIVRUN.Local \u0130\u00c9"),
              QStringLiteral("kivrun.local \u0130\u00c9"));
    // 0xA0 is a no-break space in Latin-1 and negative where char is signed; it must not count as
    // a space.
    EXPECT_TRUE(AsciiText::isSpace('\t') && !AsciiText::isSpace('\xa0'));
}

// A library that reads its numbers with strtod (x265's options) reads a
// point under a decimal-comma locale while the scope lives; dates are
// written in ASCII digits whatever the locale.
TEST(CLocale, NumbersAndDatesAsMachinesReadThem)
{
    KIVRUN_USE_C_LOCALE(german, LC_ALL, "de_DE.UTF-8");
    // With a decimal comma strtod stops at the point and returns 0. If it didn't, the checks below
    // would pass without proving anything.
    ASSERT_EQ(std::strtod("0.5", nullptr), 0.0) << "not a decimal-comma locale";
    {
        const CLocale::NumericScope cNumbers;
        EXPECT_EQ(std::strtod("0.5", nullptr), 0.5);
        {
            const CLocale::NumericScope nested;
            EXPECT_EQ(std::strtod("0.25", nullptr), 0.25);
        }
        // The end of the inner scope must bring back the outer scope's numbers, not the German
        // ones.
        EXPECT_EQ(std::strtod("0.5", nullptr), 0.5);
    }
    EXPECT_EQ(std::strtod("0.5", nullptr), 0.0);
    // Milliseconds are padded to three digits, 42 to 042, and the day and month names stay English
    // under the German locale.
    const QDateTime time(QDate(2026, 12, 18), QTime(9, 5, 7, 42));
    EXPECT_EQ(CLocale::dateTime(time, QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ddd MMM")),
              QStringLiteral("2026-12-18 09:05:07.042 Fri Dec"));
}
