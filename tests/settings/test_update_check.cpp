// The update check against a scripted server on loopback: what is posted,
// and that every answer ends in exactly one of the three results.

#include "core/httpurl.h"
#include "core/settingsfiles.h"
#include "core/updatesettings.h"
#include "settings/update/skipversion.h"
#include "settings/update/updatemanager.h"
#include "settings/update/updatemessagedialog.h"
#include "settings/update/versionreply.h"
#include "tests/support/capturedlog.h"
#include "tests/support/scriptedhttpserver.h"
#include "tests/support/testcertificate.h"
#include "tests/support/waituntil.h"

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

namespace
{
// The certificate is made for this address and the TLS server listens on it, so both uses have to
// change together.
constexpr const char kAddress[] = "127.0.36.2";
// The ampersand and the equals sign would split the posted form into further fields if they went
// out unescaped.
const QString kKey = QStringLiteral("K3y&with=Marks");

// The three results of one manager, and a wait for the first of them.
struct Results {
    // A spy counts from its construction on, so a Results object has to exist before check() is
    // called.
    explicit Results(UpdateManager &manager)
        : newest(&manager, &UpdateManager::EventAlreadyNewestVersion),
          error(&manager, &UpdateManager::signalNetworkError),
          offer(&manager, &UpdateManager::signalNewVersion)
    {
    }
    // The sum lets a mixed pair count too: one error and one offer give 2, which waitForOne()
    // refuses just as it refuses two errors.
    int total() const { return newest.count() + error.count() + offer.count(); }
    // The first result, and then a short while in which no second one comes.
    bool waitForOne()
    {
        if (!waitUntil([&] { return total() > 0; })) {
            return false;
        }
        // The return value is dropped because this wait normally runs out. If a second result does
        // come, the wait ends early and the total of 2 makes the next line return false.
        waitUntil([&] { return total() > 1; }, 300);
        return total() == 1;
    }
    QSignalSpy newest, error, offer;
};

// The update server speaks TLS with a certificate the client trusts: the
// updater asks nothing of a plain address.
class UpdateCheckTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_certificate = new TestCertificate(makeTestCertificate(QString::fromLatin1(kAddress)));
        trustOnly(s_certificate->certificate);
    }
    // The log is installed before the first ASSERT because TearDown() runs even when SetUp()
    // fails, and it uses the log pointer. A fatal failure here makes gtest skip the test body.
    void SetUp() override
    {
        log = CapturedLog::install(LogLevel::Debug);
        // A skipped version of 122 left by an earlier test would turn the offers of 122 into
        // "already newest", so the setting starts from 0.
        writeSkipVersionNumber(0);
        ASSERT_FALSE(s_certificate->isNull());
        ASSERT_TRUE(server.listenTlsOn(kAddress, s_certificate->certificate, s_certificate->key));
        manager = new UpdateManager(&mainWindow);
        // The quit and open actions are replaced so that a request to quit becomes an entry in
        // quitCodes, which a test can check, and no real address is opened.
        manager->setQuit([this](int code) { quitCodes.append(code); });
        manager->setOpener([](const QUrl &) { return true; });
        mainWindow.show();
    }
    void TearDown() override { log->stop(); }
    void answer(const QByteArray &body)
    {
        // The body is captured by value: the handler runs for later requests, when the reference
        // passed to answer() may already be gone.
        server.setHandler([body](const ScriptedRequest &) {
            ScriptedReply reply;
            reply.addHeader("Content-Type", "application/json");
            reply.body = body;
            return reply;
        });
    }
    // The client's own version is fixed at 121 here, so a server answer of "122" is one version
    // newer and can become an offer.
    void check(const QString &address)
    {
        manager->checkUpdate(kKey, QStringLiteral("Kivrun"), address, QStringLiteral("121"),
                             QStringLiteral("4.6.1027"));
    }
    QString endpoint() const { return server.url(QStringLiteral("/app_update.php")); }

    static TestCertificate *s_certificate;
    std::shared_ptr<CapturedLog> log;
    ScriptedHttpServer server;
    QWidget mainWindow;
    UpdateManager *manager = nullptr;
    QList<int> quitCodes;
};

TestCertificate *UpdateCheckTest::s_certificate = nullptr;

TEST_F(UpdateCheckTest, PostsTheFormAndNeverLogsTheKey)
{
    answer(R"({"code":0,"needUpdate":false})");
    Results results(*manager);
    check(endpoint());
    ASSERT_TRUE(results.waitForOne());
    EXPECT_EQ(results.newest.count(), 1);
    // This has to be an ASSERT: reading element 0 of an empty list on the next line would end the
    // whole test program.
    ASSERT_EQ(server.requests().size(), 1);
    const ScriptedRequest request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/app_update.php");
    EXPECT_EQ(request.header("content-type"), "application/x-www-form-urlencoded");
    // The key's marks arrive as %26 and %3D, so the body still splits into three fields.
    // Unescaped, "with" would read as a field of its own.
    EXPECT_EQ(request.body, "app_key=K3y%26with%3DMarks&version_code=121&mac_address=000000000000");
    EXPECT_GT(log->count(QStringLiteral("APP_UPDATE_URL:") + endpoint()), 0);
    // The search is for the part of the key before its first escaped mark, so it finds the key in
    // the log both as typed and in its percent-encoded form.
    EXPECT_EQ(log->count(QStringLiteral("K3y")), 0);
    EXPECT_GT(log->count(QStringLiteral("already newest version")), 0);
}

TEST_F(UpdateCheckTest, EveryAnswerGivesExactlyOneResult)
{
    enum Result { Newest, Error, Offer };
    struct Case {
        const char *name;
        QByteArray body;
        Result result;
        // Rows that stop after the result get these defaults: no version is skipped and no warning
        // about the package address is expected.
        int skipped = 0;
        bool warns = false;
    };
    // The fragment has no braces; a row that uses it adds its own fields in front and the closing
    // brace behind.
    const QByteArray https = R"("packageUrl":"https://127.0.36.9/p.deb","md5Code":"x")";
    // The rows fix how types are read. An absent code counts as success while the text "1" does
    // not; needUpdate has to be a JSON boolean; versionCode has to be text, since the bare number
    // 122 ends as "newest" where "122" ends as an offer.
    const Case cases[] = {
        {"code absent", R"({"needUpdate":true,"versionCode":"122",)" + https + "}", Offer},
        {"code 0, text 122", R"({"code":0,"needUpdate":true,"versionCode":"122",)" + https + "}",
         Offer},
        {"code text 1", R"({"code":"1","needUpdate":true,"versionCode":"122",)" + https + "}",
         Newest},
        {"needUpdate as text", R"({"code":0,"needUpdate":"true","versionCode":"122"})", Newest},
        {"needUpdate false", R"({"code":0,"needUpdate":false})", Newest},
        {"skipped version", R"({"code":0,"needUpdate":true,"versionCode":"122",)" + https + "}",
         Newest, 122},
        {"versionCode a number", R"({"code":0,"needUpdate":true,"versionCode":122,)" + https + "}",
         Newest},
        {"invalid JSON", "<html>maintenance</html>", Error},
        {"an array", R"([{"code":0,"needUpdate":true}])", Error},
        {"http package",
         R"({"code":0,"needUpdate":true,"versionCode":"122","packageUrl":"http://127.0.36.2/p.deb"})",
         Error, 0, true},
        {"file package",
         R"({"code":0,"needUpdate":true,"versionCode":"122","packageUrl":"file:///etc/passwd"})",
         Error, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeSkipVersionNumber(c.skipped);
        // The warning is expected exactly once or not at all, so lines from the previous row must
        // not be counted.
        log->clear();
        // An offer leaves the prompt visible and the main window hidden. Both are put back, or the
        // visibility checks of the next row would see the state of the last one.
        manager->messageDialog()->hide();
        mainWindow.show();
        answer(c.body);
        Results results(*manager);
        check(endpoint());
        // The printed total tells the two failures apart: 0 means that no result came in time, 2
        // or more that a further one followed.
        ASSERT_TRUE(results.waitForOne()) << results.total();
        EXPECT_EQ(results.newest.count(), c.result == Newest ? 1 : 0);
        EXPECT_EQ(results.error.count(), c.result == Error ? 1 : 0);
        EXPECT_EQ(results.offer.count(), c.result == Offer ? 1 : 0);
        EXPECT_EQ(manager->messageDialog()->isVisible(), c.result == Offer);
        EXPECT_EQ(mainWindow.isVisible(), c.result != Offer);
        EXPECT_EQ(log->count(QStringLiteral("package address is not https"), LogLevel::Warn),
                  c.warns ? 1 : 0);
        // The check posts its form and stops there: a HEAD or GET on this server would mean that a
        // package download had begun without an answer to the prompt.
        EXPECT_EQ(server.requestCount("HEAD") + server.requestCount("GET"), 0);
    }
}

TEST_F(UpdateCheckTest, ASilentServerGivesOnlyTheNetworkErrorAfterTheGuardTime)
{
    server.setHandler([](const ScriptedRequest &) {
        ScriptedReply reply;
        reply.silent = true;
        return reply;
    });
    // The time is set before check() so that the guard of this very request is the short one.
    // Ending the request could raise a network error of its own; waitForOne() would count that as
    // a second result.
    manager->setCheckTimeoutMs(300);
    Results results(*manager);
    check(endpoint());
    ASSERT_TRUE(results.waitForOne());
    EXPECT_EQ(results.error.count(), 1);
    EXPECT_EQ(log->count(QStringLiteral("check timeout")), 1);
}

TEST_F(UpdateCheckTest, AnAddressThatIsNotHttpsSendsNothing)
{
    // A plain server that would answer with an offer of its choosing.
    ScriptedHttpServer plain;
    ASSERT_TRUE(plain.listenOn("127.0.36.3"));
    // The answer is a complete, valid offer, so a client that did send its form here would show up
    // twice: as an offer instead of an error, and in the server's request list.
    plain.setHandler([](const ScriptedRequest &) {
        ScriptedReply reply;
        reply.body = R"({"code":0,"needUpdate":true,"versionCode":"122",)"
                     R"("packageUrl":"https://127.0.36.2/p.deb","md5Code":"x"})";
        return reply;
    });
    // The level depends on what is configured: an empty or blank address is a normal state and
    // logs at Info, while an address with another scheme, or with none, logs a warning. The
    // upper-case row shows that the scheme's case does not matter.
    const struct {
        QString address;
        const char *line;
        LogLevel level;
    } cases[] = {
        {QString(), "no https update address", LogLevel::Info},
        {QStringLiteral("  "), "no https update address", LogLevel::Info},
        {plain.url(QStringLiteral("/app_update.php")), "update address is not https",
         LogLevel::Warn},
        {QStringLiteral("HTTP://127.0.36.3/app_update.php"), "update address is not https",
         LogLevel::Warn},
        {QStringLiteral("ftp://127.0.36.2/app_update.php"), "update address is not https",
         LogLevel::Warn},
        {QStringLiteral("127.0.36.2/app_update.php"), "update address is not https",
         LogLevel::Warn},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.address));
        log->clear();
        Results results(*manager);
        check(c.address);
        ASSERT_TRUE(results.waitForOne());
        EXPECT_EQ(results.error.count(), 1);
        EXPECT_EQ(log->count(QLatin1String(c.line), c.level), 1);
        EXPECT_FALSE(manager->messageDialog()->isVisible());
    }
    // The request lists are not cleared between rows, so one look after the loop covers every
    // address tried.
    EXPECT_TRUE(plain.requests().isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(UpdateCheckTest, ANewerCheckReplacesARunningOneWithoutItsResult)
{
    int posts = 0;
    server.setHandler([&](const ScriptedRequest &) {
        ScriptedReply reply;
        // The post-increment makes the first request silent and lets later ones be answered: posts
        // is 0 for the first and 1 for the second.
        reply.silent = posts++ == 0;
        reply.body = R"({"code":0,"needUpdate":false})";
        return reply;
    });
    Results results(*manager);
    check(endpoint());
    // The second check waits until the first has reached the server, so it replaces a request that
    // is really under way. The spies watch both checks, and a result of the first would raise the
    // total to 2.
    ASSERT_TRUE(waitUntil([&] { return posts == 1; }));
    check(endpoint());
    ASSERT_TRUE(results.waitForOne());
    EXPECT_EQ(results.newest.count(), 1);
    EXPECT_EQ(posts, 2);
}

TEST_F(UpdateCheckTest, ThePromptsCancelShowsTheMainWindowAgain)
{
    answer(R"({"needUpdate":true,"versionCode":"122","packageUrl":"https://127.0.36.9/p.deb"})");
    Results results(*manager);
    check(endpoint());
    ASSERT_TRUE(results.waitForOne());
    // The visibility checks below mean something only after an offer, so another result stops the
    // test here.
    ASSERT_EQ(results.offer.count(), 1);
    EXPECT_FALSE(mainWindow.isVisible());
    manager->messageDialog()->on_BtnCancel_clicked();
    EXPECT_TRUE(mainWindow.isVisible());
    EXPECT_FALSE(manager->messageDialog()->isVisible());
    EXPECT_TRUE(quitCodes.isEmpty());
}

TEST(VersionReply, FieldsOfTheWrongTypeReadAsAbsent)
{
    const VersionReply reply = VersionReply::parse(
        R"({"code":true,"needUpdate":1,"versionCode":"12x","packageUrl":5,"md5Code":null,)"
        R"("updateInfo":["a"],"force_update":"yes"})");
    EXPECT_TRUE(reply.isObject);
    // The code is the exception among these fields: true is read as 1, not as 0, and a code of 1
    // yields no offer.
    EXPECT_EQ(reply.code, 1);
    EXPECT_FALSE(reply.needUpdate);
    EXPECT_EQ(reply.versionCode, 0);
    EXPECT_TRUE(reply.packageUrl.isEmpty());
    EXPECT_TRUE(reply.md5Code.isEmpty());
    EXPECT_TRUE(reply.updateInfo.isEmpty());
    EXPECT_FALSE(reply.forceUpdate);
    // 1e30 does not fit an int, and a plain conversion of such a double is undefined in C++, so
    // the expected value is the upper limit.
    EXPECT_EQ(VersionReply::parse(R"({"code":1e30})").code, INT_MAX);
    EXPECT_EQ(VersionReply::parse(R"({"code":" 7 "})").code, 7);
}
TEST(HttpUrl, OnlyHttpAndHttpsAddressesWithAHost)
{
    const struct {
        const char *text;
        bool http;
        bool https;
    } cases[] = {
        {"http://127.0.36.2:8080/app_update.php", true, false},
        {"HTTPS://updates.example/app_update.php", true, true},
        {" https://127.0.36.9/p.deb ", true, true},
        {"", false, false},
        {"ftp://127.0.36.2/app_update.php", false, false},
        {"file:///etc/passwd", false, false},
        {"https:///no-host", false, false},
        {"127.0.36.2/app_update.php", false, false},
        {"javascript:alert(1)", false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(HttpUrl::isHttpUrl(QString::fromLatin1(c.text)), c.http) << c.text;
        EXPECT_EQ(HttpUrl::isHttpsUrl(QString::fromLatin1(c.text)), c.https) << c.text;
    }
}

TEST(UpdateSettings, AddressAndKeyComeFromSettingsIniEmptyByDefault)
{
    // Writing an invalid QVariant clears the two settings first, so the empty results below do not
    // depend on what an earlier test stored.
    SettingsFiles::writeSetting(QStringLiteral("update_endpoint"), QVariant());
    SettingsFiles::writeSetting(QStringLiteral("update_app_key"), QVariant());
    EXPECT_TRUE(UpdateSettings::updateEndpoint().isEmpty());
    EXPECT_TRUE(UpdateSettings::updateAppKey().isEmpty());
    SettingsFiles::writeSetting(QStringLiteral("update_endpoint"),
                                QStringLiteral("https://127.0.36.2/app_update.php"));
    SettingsFiles::writeSetting(QStringLiteral("update_app_key"), kKey);
    EXPECT_EQ(UpdateSettings::updateEndpoint(),
              QStringLiteral("https://127.0.36.2/app_update.php"));
    EXPECT_EQ(UpdateSettings::updateAppKey(), kKey);
    // What the case set is given back for the cases after it.
    SettingsFiles::writeSetting(QStringLiteral("update_endpoint"), QVariant());
    SettingsFiles::writeSetting(QStringLiteral("update_app_key"), QVariant());
}
} // namespace
