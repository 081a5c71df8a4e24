// The whole update over TLS on loopback: the check, the offer, Upgrade, the
// download of a Debian package the test makes, its check, the hand-off to
// the opener and the end of the client.

#include "settings/update/downloadmanager.h"
#include "settings/update/downloadmanagerhttp.h"
#include "settings/update/partialdownload.h"
#include "settings/update/updatemanager.h"
#include "settings/update/updatemessagedialog.h"
#include "settings/update/updateprogressdialog.h"
#include "settings/update/versionupdate.h"
#include "tests/support/debianpackage.h"
#include "tests/support/mouseclick.h"
#include "tests/support/scriptedhttpserver.h"
#include "tests/support/testcertificate.h"
#include "tests/support/waituntil.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTranslator>
#include <QWidget>

#include <gtest/gtest.h>

namespace
{
constexpr const char kTrusted[] = "127.0.36.3";
constexpr const char kUntrusted[] = "127.0.36.4";

// The package every case is offered.
QByteArray debianPackage()
{
    return fakeDebianPackage(70000);
}

QString md5Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Where the offered package of version 122 is saved, as the README gives
// it: Ovela_<version>_<md5>.deb in the download folder, the digest in
// lower case.
QString documentedPackage(const QString &md5)
{
    return DownloadManagerHTTP::downloadFolder() + QStringLiteral("/Ovela_122_") + md5.toLower() +
           QStringLiteral(".deb");
}

class UpdateFlowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_trusted = new TestCertificate(makeTestCertificate(QString::fromLatin1(kTrusted)));
        trustOnly(s_trusted->certificate);
        s_english = new QTranslator;
        s_english->load(QStringLiteral(":/lang/en.qm"));
        QCoreApplication::installTranslator(s_english);
    }
    void SetUp() override
    {
        ASSERT_FALSE(s_trusted->isNull());
        if (!server.isListening()) {
            ASSERT_TRUE(server.listenTlsOn(kTrusted, s_trusted->certificate, s_trusted->key));
        }
        manager = new UpdateManager(&mainWindow);
        manager->setQuit([this](int code) { quitCodes.append(code); });
        manager->setOpener([this](const QUrl &url) {
            opened.append(url);
            return true;
        });
    }
    void TearDown() override
    {
        // What a case downloaded goes with it: a kept part would be resumed
        // by the next case that is offered the same package.
        QDir folder(DownloadManagerHTTP::downloadFolder());
        for (const QString &name :
             folder.entryList({QStringLiteral("Ovela_*")}, QDir::Files | QDir::Hidden)) {
            folder.remove(name);
        }
    }
    // A client started again: a new manager, as the program makes it.
    void restart()
    {
        delete manager;
        SetUp();
    }
    // The server offers `packageUrl` with `md5` and serves `payload` elsewhere.
    void offer(ScriptedHttpServer &packageServer, const ScriptedFile &payload, const QString &md5)
    {
        const QString packageUrl = packageServer.url(QStringLiteral("/Kivrun_4.7.deb"));
        server.setHandler([=](const ScriptedRequest &request) {
            if (request.target == "/app_update.php") {
                ScriptedReply reply;
                reply.body = R"({"code":0,"needUpdate":true,"versionCode":"122",)"
                             R"("updateInfo":"<b>4.7</b>","packageUrl":")" +
                             packageUrl.toUtf8() + R"(","md5Code":")" + md5.toUtf8() + "\"}";
                return reply;
            }
            return ScriptedHttpServer::fileReply(request, {payload});
        });
        if (&packageServer != &server) {
            packageServer.serveFile({payload});
        }
    }
    // Check, accept the offer, and wait for the progress window's last word.
    void upgrade()
    {
        QSignalSpy offers(manager, &UpdateManager::signalNewVersion);
        manager->checkUpdate(QStringLiteral("k"), QStringLiteral("Kivrun"),
                             server.url(QStringLiteral("/app_update.php")), QStringLiteral("121"),
                             QStringLiteral("4.6.1027"));
        ASSERT_TRUE(waitUntil([&] { return offers.count() == 1; }));
        ASSERT_TRUE(manager->messageDialog()->isVisible());
        ASSERT_TRUE(clickWithMouse(
            manager->messageDialog()->findChild<QPushButton *>(QStringLiteral("BtnOk"))));
        QLabel *label = manager->progressDialog()->label();
        ASSERT_TRUE(waitUntil([&] {
            return !opened.isEmpty() ||
                   label->text() == QLatin1String("File verification failed") ||
                   label->text() == QLatin1String("Download failed");
        }));
    }

    static TestCertificate *s_trusted;
    static QTranslator *s_english;
    ScriptedHttpServer server;
    QWidget mainWindow;
    UpdateManager *manager = nullptr;
    QList<int> quitCodes;
    QList<QUrl> opened;
};
TestCertificate *UpdateFlowTest::s_trusted = nullptr;
QTranslator *UpdateFlowTest::s_english = nullptr;

TEST_F(UpdateFlowTest, ACheckedPackageGoesToTheOpenerAndTheClientEnds)
{
    const QByteArray package = debianPackage();
    for (const QString &md5 : {md5Of(package), md5Of(package).toUpper()}) {
        SCOPED_TRACE(qPrintable(md5));
        opened.clear();
        quitCodes.clear();
        offer(server, package, md5);
        mainWindow.show();
        upgrade();
        ASSERT_EQ(opened.size(), 1);
        ASSERT_TRUE(opened.at(0).isLocalFile());
        const QString path = opened.at(0).toLocalFile();
        EXPECT_EQ(path, documentedPackage(md5));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), package);
        EXPECT_EQ(quitCodes, QList<int>{0});
        EXPECT_FALSE(mainWindow.isVisible());
        EXPECT_TRUE(manager->progressDialog()->isVisible());
    }
}

TEST_F(UpdateFlowTest, APackageThatFailsItsCheckIsNeverOpened)
{
    const QByteArray package = debianPackage();
    QByteArray notAPackage = "#!/bin/sh\necho not a package\n";
    const struct {
        const char *name;
        QByteArray payload;
        QString md5;
    } cases[] = {
        {"wrong digest", package, md5Of("something else")},
        {"empty digest", package, QString()},
        {"digest too short", package, md5Of(package).left(31)},
        {"matching non-package", notAPackage, md5Of(notAPackage)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        offer(server, c.payload, c.md5);
        upgrade();
        EXPECT_EQ(manager->progressDialog()->label()->text(),
                  QStringLiteral("File verification failed"));
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_TRUE(quitCodes.isEmpty());
        // Refused, it is nowhere a person might open it by hand.
        const QString saved = VersionUpdate::offerFileName(122, c.md5);
        EXPECT_FALSE(QFile::exists(saved)) << qPrintable(saved);
        EXPECT_FALSE(QFile::exists(saved + QStringLiteral(".kivrun.part")));
    }
}

// The server stops in the middle of the package: the progress window says
// the download failed and keeps saying it. The client started again and
// offered the same package goes on from where the first try stopped.
TEST_F(UpdateFlowTest, ADownloadCutByItsServerFailsAndTheNextTryResumesIt)
{
    const QByteArray package = debianPackage();
    const qint64 cut = package.size() / 3;
    ScriptedFile cutShort(package);
    cutShort.cutAfter = cut;
    offer(server, cutShort, md5Of(package));
    QLabel *label = manager->progressDialog()->label();
    QStringList texts;
    QObject::connect(manager->versionUpdate(), &VersionUpdate::EventDownloadProgress, label,
                     [&] { texts << label->text(); });
    upgrade();
    // Once the transfer has let its reply go, nothing more of it can reach
    // the progress window.
    ASSERT_TRUE(waitUntil([&] {
        const DownloadManagerHTTP *transfer =
            manager->versionUpdate()->downloadManager()->current();
        return transfer && !transfer->isRunning();
    }));
    QCoreApplication::processEvents();
    EXPECT_EQ(label->text(), QStringLiteral("Download failed")) << qPrintable(texts.join('|'));
    EXPECT_TRUE(opened.isEmpty());
    const QString part = documentedPackage(md5Of(package)) + QStringLiteral(".kivrun.part");
    ASSERT_TRUE(QFile::exists(part));
    const qint64 kept = QFileInfo(part).size();
    EXPECT_GT(kept, 0);
    EXPECT_LE(kept, cut);

    restart();
    const int before = server.requests().size();
    offer(server, package, md5Of(package));
    upgrade();
    ASSERT_EQ(opened.size(), 1);
    QByteArray range;
    const QList<ScriptedRequest> requests = server.requests();
    for (int i = before; i < requests.size(); ++i) {
        if (requests.at(i).method == "GET") {
            range = requests.at(i).header("range");
        }
    }
    EXPECT_EQ(range, "bytes=" + QByteArray::number(kept) + '-');
    QFile file(opened.at(0).toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), package);
    EXPECT_FALSE(QFile::exists(part));
}

TEST_F(UpdateFlowTest, AnUntrustedCertificateEndsTheDownloadInAnError)
{
    const TestCertificate stranger = makeTestCertificate(QString::fromLatin1(kUntrusted));
    ScriptedHttpServer packageServer;
    ASSERT_TRUE(packageServer.listenTlsOn(kUntrusted, stranger.certificate, stranger.key));
    offer(packageServer, debianPackage(), md5Of(debianPackage()));
    QSignalSpy errors(manager->versionUpdate(), &VersionUpdate::EventDownloadError);
    upgrade();
    EXPECT_EQ(manager->progressDialog()->label()->text(), QStringLiteral("Download failed"));
    EXPECT_GE(errors.count(), 1);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(quitCodes.isEmpty());
    EXPECT_TRUE(packageServer.requests().isEmpty());
}
// The package address answers with a redirect to a mirror over https: the
// package is fetched there, checked against the digest and opened; a digest
// that the mirror's file fails is still refused. A redirect from https down
// to plain http is not followed.
TEST_F(UpdateFlowTest, ARedirectToAnHttpsMirrorIsFollowedAndTheDigestStillHolds)
{
    const QByteArray package = debianPackage();
    ScriptedHttpServer mirror;
    ASSERT_TRUE(mirror.listenTlsOn(kTrusted, s_trusted->certificate, s_trusted->key));
    mirror.serveFile({package});
    ScriptedHttpServer plain;
    ASSERT_TRUE(plain.listenOn("127.0.36.6"));
    plain.serveFile({package});
    const struct {
        const char *name;
        ScriptedHttpServer *target;
        QString md5;
        bool opens;
    } cases[] = {
        {"https mirror", &mirror, md5Of(package), true},
        {"https mirror, wrong digest", &mirror, md5Of("another file"), false},
        {"down to http", &plain, md5Of(package), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        quitCodes.clear();
        const int mirrorGets = c.target->requestCount("GET");
        const QString packageUrl = server.url(QStringLiteral("/Kivrun_4.7.deb"));
        const QByteArray there = c.target->url(QStringLiteral("/pool/Kivrun_4.7.deb")).toUtf8();
        const QString md5 = c.md5;
        server.setHandler([=](const ScriptedRequest &request) {
            ScriptedReply reply;
            if (request.target == "/app_update.php") {
                reply.body = R"({"code":0,"needUpdate":true,"versionCode":"122",)"
                             R"("updateInfo":"4.7","packageUrl":")" +
                             packageUrl.toUtf8() + R"(","md5Code":")" + md5.toUtf8() + "\"}";
                return reply;
            }
            reply.status = 302;
            reply.reason = "Found";
            reply.addHeader("Location", there);
            return reply;
        });
        upgrade();
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
        if (c.opens && opened.size() == 1) {
            QFile file(opened.at(0).toLocalFile());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), package);
            EXPECT_EQ(quitCodes, QList<int>{0});
        }
        if (c.target == &plain) {
            EXPECT_EQ(manager->progressDialog()->label()->text(),
                      QStringLiteral("Download failed"));
            EXPECT_EQ(plain.requests().size(), 0);
        } else {
            EXPECT_EQ(c.target->requestCount("GET"), mirrorGets + 1);
        }
        restart();
    }
}

// A new offer of another package removes what an earlier offer's download
// kept; the kept part of the same offer and other programs' files stay (a
// person's own, and a file at this client's name that it has no record of).
TEST_F(UpdateFlowTest, ANewOfferRemovesWhatAnEarlierOfferKept)
{
    const QByteArray package = debianPackage();
    QDir folder(DownloadManagerHTTP::downloadFolder());
    const auto plant = [&](const QString &target) {
        PartialDownload partial;
        EXPECT_TRUE(partial.claim(QUrl(QStringLiteral("https://127.0.36.1/p.deb")), target));
        QFile file(partial.path());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(package.left(100));
        file.close();
        EXPECT_TRUE(partial.writeRecord("\"1\""));
        return partial.path();
    };
    const QString older = plant(VersionUpdate::offerFileName(120, md5Of("4.5")));
    const QString undigested = plant(VersionUpdate::offerFileName(121, QString()));
    const QString same = plant(VersionUpdate::offerFileName(122, md5Of(package)));
    const QString own = folder.filePath(QStringLiteral("Ovela_notes.deb.part"));
    const QString unrecorded = VersionUpdate::offerFileName(119, QString()) + ".kivrun.part";
    for (const QString &path : {own, unrecorded}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(package.left(100));
    }
    offer(server, package, md5Of(package));
    QSignalSpy offers(manager, &UpdateManager::signalNewVersion);
    manager->checkUpdate(QStringLiteral("k"), QStringLiteral("Kivrun"),
                         server.url(QStringLiteral("/app_update.php")), QStringLiteral("121"),
                         QStringLiteral("4.6.1027"));
    ASSERT_TRUE(waitUntil([&] { return offers.count() == 1; }));
    EXPECT_FALSE(QFile::exists(older));
    EXPECT_FALSE(QFile::exists(undigested));
    EXPECT_TRUE(QFile::exists(own));
    EXPECT_TRUE(QFile::exists(unrecorded));
    EXPECT_TRUE(QFile::exists(same));
    const QStringList records =
        folder.entryList({QStringLiteral(".*.json")}, QDir::Files | QDir::Hidden);
    EXPECT_EQ(records, QStringList{QStringLiteral(".") + QFileInfo(same).fileName() + ".json"});
    for (const QString &path : {own, unrecorded, same, folder.filePath(records.value(0))}) {
        QFile::remove(path);
    }
}
} // namespace
