// An update that finishes during a cast, in the real Kivrun on a private X
// server in this test's own home and network namespace: casting to a fake
// receiver on 127.0.0.2, the person asks for an update in the about dialog
// and takes the offer of a TLS update server on 127.0.0.5; the checked
// package goes to the desktop's opener (a stand-in that notes what it was
// given) and the client ends as its Quit ends it: the cast with its
// TEARDOWN, the connection with its goodbye, status 0, no crash report.

#include "core/settingsfiles.h"
#include "tests/app/realclient.h"
#include "tests/support/debianpackage.h"
#include "tests/support/netnamespace.h"
#include "tests/support/scriptedhttpserver.h"
#include "tests/support/testcertificate.h"
#include "tests/support/testrunner.h"
#include "tests/support/waituntil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

QString s_display;
const char kReceiverIp[] = "127.0.0.2";
const char kUpdateIp[] = "127.0.0.5";

class UpdateEndTest : public ::testing::Test, protected RealClient
{
protected:
    UpdateEndTest() : RealClient(kReceiverIp) {}
    void SetUp() override
    {
        prepareRealClient();
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override
    {
        endAll();
        QDir downloads(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
        for (const QString &name : downloads.entryList({QStringLiteral("Ovela_*")}, QDir::Files)) {
            downloads.remove(name);
        }
    }
    // A stand-in for the desktop's opener, first on the client's PATH: it
    // writes the path it was given to a file.
    QString fakeOpenerFolder()
    {
        const QString bin = folder.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        QFile opener(bin + "/xdg-open");
        EXPECT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\nprintf '%s' \"$1\" > \"" + openedPath().toUtf8() + "\"\n");
        opener.close();
        opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ExeOwner);
        return bin;
    }
    QString openedPath() const { return folder.filePath(QStringLiteral("opened")); }
    QString gatePath() const { return folder.filePath(QStringLiteral("gate")); }

    QTemporaryDir folder;
};

} // namespace

TEST_F(UpdateEndTest, AnUpdateFinishedDuringACastEndsTheClientAsQuitDoes)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_FALSE(s_display.isEmpty());
    const TestCertificate certificate = makeTestCertificate(QString::fromLatin1(kUpdateIp));
    ASSERT_FALSE(certificate.isNull());
    const QString caFile = folder.filePath(QStringLiteral("ca.pem"));
    {
        QFile ca(caFile);
        ASSERT_TRUE(ca.open(QIODevice::WriteOnly));
        ca.write(certificate.certificate.toPem());
    }
    const QByteArray package = fakeDebianPackage(300000);
    const QByteArray md5 = QCryptographicHash::hash(package, QCryptographicHash::Md5).toHex();
    ScriptedHttpServer updates;
    ASSERT_TRUE(updates.listenTlsOn(kUpdateIp, certificate.certificate, certificate.key));
    const QByteArray packageUrl = updates.url(QStringLiteral("/Kivrun_4.7.deb")).toUtf8();
    updates.setHandler([&](const ScriptedRequest &request) {
        if (request.target == "/app_update.php") {
            ScriptedReply reply;
            reply.body = R"({"code":0,"needUpdate":true,"versionCode":"99999",)"
                         R"("updateInfo":"4.7","packageUrl":")" +
                         packageUrl + R"(","md5Code":")" + md5 + "\"}";
            return reply;
        }
        return ScriptedHttpServer::fileReply(request, {package});
    });
    SettingsFiles::writeSetting(QStringLiteral("update_endpoint"),
                                updates.url(QStringLiteral("/app_update.php")));

    ASSERT_TRUE(receiver.start()) << receiver.errorString().toStdString();
    ASSERT_TRUE(
        session.start(QHostAddress(QString::fromLatin1(kReceiverIp)), liveSessionOptions()));
    QProcessEnvironment environment;
    environment.insert("PATH", fakeOpenerFolder() + ':' +
                                   DaemonProcess::privateEnvironment().value("PATH"));
    environment.insert("LD_PRELOAD", QStringLiteral(KIVRUN_CLIENT_SCRIPT));
    environment.insert("KIVRUN_TEST_SCRIPT", "update");
    environment.insert("KIVRUN_TEST_SCRIPT_GATE", gatePath());
    environment.insert("KIVRUN_TEST_CA", caFile);
    ASSERT_NO_FATAL_FAILURE(startRealClient(
        s_display, {QString::fromLatin1(kReceiverIp), QStringLiteral("sharescreen")}, environment));
    ASSERT_NO_FATAL_FAILURE(waitForCast());

    // The cast runs: the person asks for the update and takes it.
    {
        QFile gate(gatePath());
        ASSERT_TRUE(gate.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(waitUntil([&] { return client->state() == QProcess::NotRunning; }, 60000))
        << "the client did not end after the update; requests to the update server: "
        << updates.requests().size();
    EXPECT_EQ(client->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client->exitCode(), 0);
    EXPECT_GE(updates.requestCount("GET"), 1);
    QFile opened(openedPath());
    ASSERT_TRUE(waitUntil([&] { return opened.exists(); }, 5000)) << "nothing was opened";
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    QFile handedOver(QString::fromUtf8(opened.readAll()));
    ASSERT_TRUE(handedOver.open(QIODevice::ReadOnly)) << handedOver.fileName().toStdString();
    EXPECT_EQ(handedOver.readAll(), package);

    EXPECT_EQ(logText().count(QStringLiteral("Application exit requested")), 1);
    EXPECT_EQ(logText().count(QStringLiteral("did not end within")), 0);
    EXPECT_TRUE(crashFiles().isEmpty()) << crashFiles().join(' ').toStdString();
    EXPECT_TRUE(heardTeardown()) << "the cast was cut without its TEARDOWN";
    EXPECT_TRUE(receiver.moderator().waitForLineContaining("\"disconnect\"", 5000))
        << "the receiver heard no goodbye";
}

int main(int argc, char **argv)
{
    NetNamespace::enter();
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080, &s_display);
}
