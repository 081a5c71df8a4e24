// An update that finishes during a cast, in the real Kivrun on a private X
// server in this test's own home and network namespace: casting to a fake
// receiver on 127.0.0.2, the person asks for an update in the about dialog
// and takes the offer of a TLS update server on 127.0.0.5; the checked
// package goes to the desktop's opener (a stand-in that notes what it was
// given) and the client ends as its Quit ends it: the cast with its
// TEARDOWN, the connection with its goodbye, status 0, no crash report.

#include "core/settingsfiles.h"
#include "tests/support/daemonprocess.h"
#include "tests/support/fakereceiver.h"
#include "tests/support/fakesessionreceiver.h"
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

QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Kivrun";
}

QString logText()
{
    QFile file(dataFolder() + "/Kivrun/Kivrun.txt");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Crash dumps and the marker of a pending crash report, anywhere in the
// client's data folder.
QStringList crashFiles()
{
    QStringList found;
    QDirIterator files(dataFolder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.endsWith(QLatin1String(".dmp")) || path.endsWith(QLatin1String(".dmp.txt")) ||
            path.endsWith(QLatin1String("crash_report_pending"))) {
            found << path;
        }
    }
    return found;
}

QByteArray arMember(const QByteArray &name, const QByteArray &data)
{
    QByteArray header = name.leftJustified(16, ' ') + QByteArray("0").leftJustified(12, ' ') +
                        QByteArray("0").leftJustified(6, ' ') +
                        QByteArray("0").leftJustified(6, ' ') +
                        QByteArray("100644").leftJustified(8, ' ') +
                        QByteArray::number(data.size()).leftJustified(10, ' ') + "`\n";
    return header + data + (data.size() % 2 ? "\n" : "");
}

// An ar archive laid out as dpkg-deb writes one.
QByteArray debianPackage()
{
    const QByteArray emptyTar = ScriptedHttpServer::gzip(QByteArray(1024, '\0'));
    return "!<arch>\n" + arMember("debian-binary", "2.0\n") + arMember("control.tar.gz", emptyTar) +
           arMember("data.tar.gz", emptyTar + QByteArray(300000, 'd'));
}

class UpdateEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFile::remove(dataFolder() + "/Kivrun/Kivrun.txt");
        SettingsFiles::writeKivrun(QStringLiteral("client_name"), QStringLiteral("Desk"));
        SettingsFiles::writeSetting(QStringLiteral("HardwareEncode"), QStringLiteral("0"));
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override
    {
        if (client) {
            client->end();
        }
        client.reset();
        session.stop();
        receiver.stop();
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

    FakeReceiver receiver{QString::fromLatin1(kReceiverIp)};
    FakeSessionReceiver session;
    std::unique_ptr<DaemonProcess> client;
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
    const QByteArray package = debianPackage();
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
    client = std::make_unique<DaemonProcess>();
    QProcessEnvironment environment = client->processEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("DISPLAY", s_display);
    environment.insert("PATH", fakeOpenerFolder() + ':' + environment.value("PATH"));
    environment.insert("LD_PRELOAD", QStringLiteral(KIVRUN_CLIENT_SCRIPT));
    environment.insert("KIVRUN_TEST_SCRIPT", "update");
    environment.insert("KIVRUN_TEST_SCRIPT_GATE", gatePath());
    environment.insert("KIVRUN_TEST_CA", caFile);
    client->setProcessEnvironment(environment);
    client->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client->start(QStringLiteral(KIVRUN_BINARY),
                  {QString::fromLatin1(kReceiverIp), QStringLiteral("sharescreen")});
    ASSERT_TRUE(client->waitForStarted(5000));
    ASSERT_TRUE(waitUntil(
        [this] {
            return receiver.moderator().connectionCount() > 0 ||
                   client->state() == QProcess::NotRunning;
        },
        20000));
    ASSERT_EQ(client->state(), QProcess::Running);
    receiver.moderator().pushLine(R"({"castMode":1})");
    ASSERT_TRUE(waitUntil([this] { return session.decodedFrames() > 0; }, 30000))
        << "the cast never showed a frame";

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
    // The fake reads on a thread of its own: what the client sent as it
    // went may be read a moment after it is gone.
    EXPECT_TRUE(waitUntil(
        [this] {
            for (const FakeSessionReceiver::Request &request : session.requests()) {
                if (request.method == QLatin1String("TEARDOWN")) {
                    return true;
                }
            }
            return false;
        },
        5000))
        << "the cast was cut without its TEARDOWN";
    EXPECT_TRUE(receiver.moderator().waitForLineContaining("\"disconnect\"", 5000))
        << "the receiver heard no goodbye";
}

int main(int argc, char **argv)
{
    NetNamespace::enter();
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080, &s_display);
}
