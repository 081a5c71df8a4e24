// Which paths the server hands out: only the shared file itself, reached by
// its own path or a symlink to it; never its neighbours, a path that climbs
// out, a symlink planted later, or a password file.

#include "localservers/httpserver/httpserver.h"
#include "tests/localservers/httptestsupport.h"
#include "tests/support/testenvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{

// Asks a running server for paths around one shared file and checks that only that file comes
// back. SetUp builds a small tree with the shared file, its neighbours and a secret folder, then
// shares the file; the tests change the share or the tree and ask again. The refusals in the big
// table are compared with this one text, so a file that exists and one that does not look the same
// from outside. The share is set without naming a server, so SetUp sets it anew for each case.
const QByteArray kForbidden = "Error 403: Forbidden\nAccess Forbidden";

class HttpAccess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.listen());
        // A folder of this case's own: the links one case plants must not be
        // written through by the next case's set-up in the same process.
        ASSERT_TRUE(m_case.isValid());
        const QString root = m_case.path();
        m_dir = root + QStringLiteral("/home/Documents");
        m_secretDir = root + QStringLiteral("/secret");
        m_shared = m_dir + QStringLiteral("/a.pdf");
        m_content = writePatternFile(m_shared, 2000);
        writePatternFile(m_secretDir + QStringLiteral("/passwd.txt"), 100);
        // The neighbours' names are near misses: "data.pdf" ends in "a.pdf" and "a.pdf.bak" begins
        // with it, so a comparison of only the end or the beginning of the path would let them
        // through.
        writePatternFile(m_dir + QStringLiteral("/data.pdf"), 100);
        writePatternFile(m_dir + QStringLiteral("/a.pdf.bak"), 100);
        writePatternFile(m_dir + QStringLiteral("/a.pdf files/x.txt"), 100);
        writePatternFile(m_dir + QStringLiteral("/other.txt"), 100);
        // Beside the shared file one would put it behind a password.
        writePatternFile(m_dir + QStringLiteral("/a.pdf files/.htpasswd"), 10);
        symlink(qPrintable(m_secretDir + QStringLiteral("/passwd.txt")),
                qPrintable(m_dir + QStringLiteral("/a.pdf.lnk")));
        // A link to a folder: a.pdf.d/passwd.txt names a real file in the secret folder without
        // any ".." in the path.
        symlink(qPrintable(m_secretDir), qPrintable(m_dir + QStringLiteral("/a.pdf.d")));
        mg_set_shared_path(m_shared.toUtf8().constData());
    }

    RawReply get(const QByteArray &target) { return rawGet(m_server, target); }
    static QByteArray plain(const QString &path) { return path.toUtf8(); }

    HttpTestServer m_server{"127.0.37.30"};
    QTemporaryDir m_case{TestEnvironment::privateRoot() + QStringLiteral("/access-XXXXXX")};
    QString m_dir;
    QString m_secretDir;
    QString m_shared;
    QByteArray m_content;
};

TEST_F(HttpAccess, OnlyTheSharedFileIsServed)
{
    EXPECT_EQ(get(announcedTarget(m_shared)).body, m_content);
    EXPECT_EQ(get(plain(m_shared)).body, m_content);
    // A doubled slash and a "." step still name the shared file, so the spelling of the path alone
    // does not decide.
    EXPECT_EQ(get(plain(m_dir + QStringLiteral("//./a.pdf"))).status, 200);

    const QByteArray shared = plain(m_shared);
    const QByteArray dir = plain(m_dir);
    // Some targets lead to real files: from home/Documents, "/../../secret/passwd.txt" reaches the
    // secret folder. "%252e" decodes once to "%2e" and only a second decoding makes it a dot;
    // "%00" would end a C string early, which would turn "a.pdf%00.txt" into the shared path.
    const QByteArray cases[] = {
        "/etc/passwd",
        "/%2Fetc%2Fpasswd",
        shared + "/../../etc/passwd",
        announcedTarget(m_shared) + "%2F..%2F..%2F..%2Fetc%2Fpasswd",
        dir + "/../../secret/passwd.txt",
        "/%2e%2e/%2e%2e/%2e%2e/%2e%2e/etc/passwd",
        dir + "/%2e%2e/%2e%2e/secret/passwd.txt",
        dir + "/%252e%252e/%252e%252e/secret/passwd.txt",
        shared + "%00",
        shared + "%00.txt",
        dir + "/other.txt%00a.pdf",
        dir + "/data.pdf",
        dir + "/a.pdf.bak",
        dir + "/a.pdf%20files/x.txt",
        dir + "/other.txt",
        dir + "/a.pdf.lnk",
        dir + "/a.pdf.d/passwd.txt",
        dir + "/a.pdf%20files/.htpasswd",
        dir + "/.htpasswd",
        dir,
        dir + "/",
        "/" + QByteArray(5000, 'a') + shared,
    };
    for (const QByteArray &target : cases) {
        // The cut keeps the target with 5000 letters from flooding a failure message.
        SCOPED_TRACE(target.left(200).toStdString());
        const RawReply reply = get(target);
        EXPECT_EQ(reply.status, 403);
        EXPECT_EQ(reply.body, kForbidden);
    }
}

TEST_F(HttpAccess, NothingIsServedBeforeAShare)
{
    // The file still exists, so the 403 comes from the missing share alone; null and the empty
    // string both withdraw it.
    mg_set_shared_path(nullptr);
    EXPECT_EQ(get(announcedTarget(m_shared)).status, 403);
    mg_set_shared_path("");
    EXPECT_EQ(get(announcedTarget(m_shared)).status, 403);
}

TEST_F(HttpAccess, ASymlinkPutInPlaceOfTheSharedFileIsRefused)
{
    // The answer before the swap shows that the later refusal is due to the link and not to the
    // path.
    ASSERT_EQ(get(announcedTarget(m_shared)).status, 200);
    ASSERT_TRUE(QFile::remove(m_shared));
    ASSERT_EQ(
        symlink(qPrintable(m_secretDir + QStringLiteral("/passwd.txt")), qPrintable(m_shared)), 0);
    const RawReply reply = get(announcedTarget(m_shared));
    EXPECT_EQ(reply.status, 403);
    EXPECT_EQ(reply.body, kForbidden);
}

TEST_F(HttpAccess, ASharedSymlinkIsServed)
{
    const QString link = m_dir + QStringLiteral("/shortcut.pdf");
    ASSERT_EQ(symlink(qPrintable(m_shared), qPrintable(link)), 0);
    // Here the link itself is what the user shared, so it is followed, unlike a link that takes
    // the shared file's place afterwards.
    mg_set_shared_path(link.toUtf8().constData());
    const RawReply reply = get(announcedTarget(link));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("Content-Type"), "application/pdf");
    EXPECT_TRUE(reply.body == m_content);
}

TEST_F(HttpAccess, ASharedFileThatIsGoneIsNotFound)
{
    ASSERT_TRUE(QFile::remove(m_shared));
    const RawReply gone = get(announcedTarget(m_shared));
    EXPECT_EQ(gone.status, 404);
    EXPECT_EQ(gone.body, "Error 404: Not Found\nFile not found");
    // Only the shared path may answer 404; a neighbour stays at 403 even while the shared file is
    // gone.
    EXPECT_EQ(get(plain(m_dir + QStringLiteral("/data.pdf"))).status, 403);

    // Back under the same name, it is served again.
    const QByteArray again = writePatternFile(m_shared, 300);
    // No new call to mg_set_shared_path: the share is a path, looked up again when a request
    // comes, so the new 300 bytes are served.
    EXPECT_TRUE(get(announcedTarget(m_shared)).body == again);
}

TEST_F(HttpAccess, NamesWindowsWouldRefuseAreServed)
{
    // A blank or a dot at the end, a plus sign and letters outside ASCII must come through
    // encoding and decoding unchanged; a plus read as a blank would miss the file.
    for (const QString &name : {QStringLiteral("Präsentation "), QStringLiteral("notes."),
                                QStringLiteral("v1+"), QStringLiteral("отчёт")}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = m_dir + QLatin1Char('/') + name;
        const QByteArray content = writePatternFile(path, 123);
        mg_set_shared_path(path.toUtf8().constData());
        const RawReply reply = get(announcedTarget(path));
        EXPECT_EQ(reply.status, 200);
        EXPECT_TRUE(reply.body == content);
    }
}

} // namespace
