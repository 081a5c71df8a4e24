// The file server under the person's locale. In a Turkish one the C
// library's case rules do not fold 'I' into 'i', so header names, extensions
// and the auth scheme that differ from the server's spelling only in I and i
// would not be heard; they are read exactly as under any other locale.

#include "localservers/httpserver/httpserver.h"
#include "settings/update/downloadmanager.h"
#include "settings/update/partialdownload.h"
#include "tests/localservers/httptestsupport.h"
#include "tests/support/testenvironment.h"
#include "tests/support/testlocales.h"
#include "tests/support/waituntil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <strings.h>
#include <sys/time.h>

namespace
{

QByteArray md5(const QByteArray &text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

class HttpLocale : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.listen());
        m_folder = std::make_unique<QTemporaryDir>(TestEnvironment::privateRoot() +
                                                   QStringLiteral("/home/locale-XXXXXX"));
        ASSERT_TRUE(m_folder->isValid());
    }
    // Writes and shares a file of the case's folder; its target.
    QByteArray share(const QString &name, QByteArray *content = nullptr)
    {
        const QString path = m_folder->path() + QLatin1Char('/') + name;
        const QByteArray bytes = writePatternFile(path, 1000);
        if (content) {
            *content = bytes;
        }
        mg_set_shared_path(path.toUtf8().constData());
        return announcedTarget(path);
    }

    HttpTestServer m_server{"127.0.37.70"};
    std::unique_ptr<QTemporaryDir> m_folder;
};

TEST_F(HttpLocale, HeaderNamesAndExtensionsAreReadInAsciiUnderATurkishLocale)
{
    KIVRUN_USE_C_LOCALE(turkish, LC_ALL, "tr_TR.UTF-8");
    // The locale is the person's: the C library's own rule is what the
    // server must not follow.
    ASSERT_NE(strcasecmp("if-range", "If-Range"), 0) << "not a Turkish case rule";

    QByteArray content;
    const QByteArray target = share(QStringLiteral("resume.bin"), &content);
    const RawReply plain = rawGet(m_server, target);
    const QByteArray tag = QByteArray::fromStdString(plain.header("Etag"));
    ASSERT_FALSE(tag.isEmpty());

    const struct {
        const char *name;
        QByteArray headers;
        int status;
        int length;
    } requests[] = {
        // A resume whose file changed: the whole new file, never its tail.
        {"if-range, an old tag", "Range: bytes=10-\r\nif-range: \"0.0\"\r\n", 200, 1000},
        {"IF-RANGE, an old tag", "RANGE: bytes=10-\r\nIF-RANGE: \"0.0\"\r\n", 200, 1000},
        {"if-range, its tag", "range: bytes=10-\r\nif-range: " + tag + "\r\n", 206, 990},
        {"if-modified-since, later", "if-modified-since: Sun, 06 Nov 2094 08:49:37 GMT\r\n", 304,
         0},
        {"IF-MODIFIED-SINCE, later", "IF-MODIFIED-SINCE: Sun, 06 Nov 2094 08:49:37 GMT\r\n", 304,
         0},
    };
    for (const auto &c : requests) {
        SCOPED_TRACE(c.name);
        const RawReply reply = rawGet(m_server, target, c.headers);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body.size(), c.length);
        if (c.status == 200) {
            EXPECT_TRUE(reply.body == content);
        } else if (c.status == 206) {
            EXPECT_TRUE(reply.body == content.mid(10));
        }
    }

    const struct {
        const char *file;
        const char *type;
    } types[] = {
        {"clip.GIF", "image/gif"},
        {"clip.gif", "image/gif"},
        {"film.AVI", "video/x-msvideo"},
        {"mark.ICO", "image/x-icon"},
        {"tune.MID", "audio/mid"},
        {"page.HTML", "text/html"},
        {"deck.PDF", "application/pdf"},
        {"notes.GIFT", "text/plain"},
        {"archive.ZIP", "application/x-zip-compressed"},
        {"cover.JPEG", "image/jpeg"},
        {"song.MP3", "audio/x-mp3"},
    };
    for (const auto &c : types) {
        SCOPED_TRACE(c.file);
        const RawReply reply = rawGet(m_server, share(QString::fromLatin1(c.file)));
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.header("Content-Type"), c.type);
    }
}

TEST_F(HttpLocale, TheDigestSchemeIsHeardInAnyCaseUnderATurkishLocale)
{
    KIVRUN_USE_C_LOCALE(turkish, LC_ALL, "tr_TR.UTF-8");
    const QByteArray target = share(QStringLiteral("plan.pdf"));
    {
        QFile passwords(m_folder->path() + QStringLiteral("/.htpasswd"));
        ASSERT_TRUE(passwords.open(QIODevice::WriteOnly));
        passwords.write("u:kivrun.local:" + md5("u:kivrun.local:secret") + "\n");
    }
    for (const char *scheme : {"Digest", "DIGEST", "digest", "DiGeSt"}) {
        SCOPED_TRACE(scheme);
        const RawReply challenge = rawGet(m_server, target);
        ASSERT_EQ(challenge.status, 401);
        const QString offered = QString::fromStdString(challenge.header("WWW-Authenticate"));
        const QByteArray nonce = QRegularExpression(QStringLiteral("nonce=\"(\\d+)\""))
                                     .match(offered)
                                     .captured(1)
                                     .toLatin1();
        ASSERT_FALSE(nonce.isEmpty()) << offered.toStdString();
        const QByteArray response = md5(md5("u:kivrun.local:secret") + ':' + nonce +
                                        ":00000001:0a4f113b:auth:" + md5("GET:" + target));
        const QByteArray authorization =
            QByteArray(scheme) + " username=\"u\", realm=\"kivrun.local\", nonce=\"" + nonce +
            "\", uri=\"" + target + "\", qop=auth, nc=00000001, cnonce=\"0a4f113b\", response=\"" +
            response.toUpper() + "\"";
        const RawReply reply = rawGet(m_server, target, "authorization: " + authorization + "\r\n");
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body.size(), 1000);
    }
}

} // namespace

namespace
{
// The client's own download from its own file server, under a Turkish
// locale: a partial file of an earlier version is not joined to the file
// the server holds now (it answers the If-Range with the whole file), and a
// partial file of the same version goes on from where it ended.
TEST_F(HttpLocale, ADownloadResumesOnlyTheVersionItsPartialFileHolds)
{
    KIVRUN_USE_C_LOCALE(turkish, LC_ALL, "tr_TR.UTF-8");
    const QString path = m_folder->path() + QStringLiteral("/Sunum \u0130zmir.pdf");
    const QByteArray oldContent = writePatternFile(path, 50000);
    mg_set_shared_path(path.toUtf8().constData());
    const QUrl url(m_server.url(announcedTarget(path)));
    const RawReply first = rawGet(m_server, announcedTarget(path));
    const QByteArray oldTag = QByteArray::fromStdString(first.header("Etag"));
    const QString target = m_folder->path() + QStringLiteral("/saved/Sunum.pdf");
    QDir().mkpath(QFileInfo(target).absolutePath());

    const auto plant = [&](const QByteArray &bytes, const QByteArray &validator) {
        PartialDownload partial;
        EXPECT_TRUE(partial.claim(url, target));
        QFile file(partial.path());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        EXPECT_TRUE(partial.writeRecord(validator));
    };
    const auto fetch = [&] {
        DownloadManager manager;
        QSignalSpy finished(&manager, &DownloadManager::EventDownloadFinish);
        QSignalSpy failed(&manager, &DownloadManager::EventDownloadError);
        manager.setDownloadSaveFile(target);
        manager.download(url);
        EXPECT_TRUE(waitUntil([&] { return finished.count() + failed.count() > 0; }, 20000));
        EXPECT_EQ(failed.count(), 0);
        QFile file(target);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    // The same version: the rest of it after what the partial file holds
    // (marked, to tell it from a fresh start).
    QByteArray held = oldContent.left(20000);
    held[0] = 'X';
    plant(held, oldTag);
    EXPECT_TRUE(fetch() == held + oldContent.mid(20000));

    // Another version since: the whole of it, not its tail after the old head.
    plant(held, oldTag);
    QByteArray newContent = writePatternFile(path, 60000);
    struct timeval times[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(utimes(QFile::encodeName(path).constData(), times), 0);
    ASSERT_NE(QByteArray::fromStdString(rawGet(m_server, announcedTarget(path)).header("Etag")),
              oldTag);
    EXPECT_TRUE(fetch() == newContent);
}
} // namespace
