#include "core/appdatapaths.h"
#include "core/ipv4text.h"
#include "core/secrettext.h"
#include "core/settingsfiles.h"
#include "core/startupservices.h"

#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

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
        EXPECT_EQ(parsed.has_value(), c.valid);
        if (parsed) {
            EXPECT_EQ(parsed->toIPv4Address(), c.address);
        }
    }
}

TEST(SecretText, PinCodesAreRedacted)
{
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
    EXPECT_EQ(getLanguageSetting(), QStringLiteral("system"));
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
    EXPECT_EQ(startWindowPosition(QRect(0, 0, 1920, 1080), QSize(960, 600)), QPoint(479, 314));
    EXPECT_EQ(startWindowPosition(QRect(0, 0, 800, 600), QSize(960, 600)), QPoint(-80, 74));
}

TEST(StartupServices, DataFoldersFollowTheUsersDataLocation)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    EXPECT_EQ(appLocalDataLocation(), base + "/Kivrun");
    EXPECT_TRUE(QDir(base + "/Kivrun").exists());
    EXPECT_EQ(getAppDataPath(), base + "/Kivrun/Kivrun");
    EXPECT_EQ(settingsIniPath(), base + "/Kivrun/settings.ini");
}

TEST(StartupServices, RunningCopyGateIsHeldOncePerProcessGroup)
{
    EXPECT_EQ(isFirstInstance("com.ovela.test"), 0);
    EXPECT_EQ(isFirstInstance("com.ovela.test"), 0); // the holder asks again
    releaseFirstInstance();
    EXPECT_EQ(isFirstInstance("com.ovela.test"), 0);
    releaseFirstInstance();
}

#include "core/loghub.h"
#include "tests/support/capturedlog.h"

TEST(StartupServices, CommandOutputIsLoggedLineByLine)
{
    const std::shared_ptr<CapturedLog> capture = CapturedLog::install(LogLevel::Trace);

    runCommandAndLog(QStringLiteral("printf"), {QStringLiteral("first\\r\\nsecond\\n\\nthird")});
    QStringList lines = capture->lines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith(" \"first\" "));
    EXPECT_TRUE(lines[1].endsWith(" \"second\" "));
    EXPECT_TRUE(lines[2].endsWith(" \"third\" "));

    runCommandAndLog(QStringLiteral("/nonexistent/program"), {});
    lines = capture->lines();
    capture->stop();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[3].startsWith("ERROR"));
    EXPECT_TRUE(lines[3].contains("Error creating process"));
}
