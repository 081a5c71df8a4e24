// Password files beside the shared file (HTTP Digest), shared folders
// (redirect, index file, listing) and the dates of the head.

#include "localservers/httpserver/httpserver.h"
#include "tests/localservers/httptestsupport.h"
#include "tests/support/testenvironment.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace
{

// Answers the server's challenge as a Digest client would; `mode` spoils one
// part of the answer. Prints the first status, the second and the body size.
const char *const kDigestClient = R"PY(
import hashlib, http.client, re, sys, time
host, port, uri, mode = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
user, password = 'u', 'secret'
md5 = lambda s: hashlib.md5(s.encode()).hexdigest()
c = http.client.HTTPConnection(host, port, timeout=20)
c.request('GET', uri)
r = c.getresponse(); r.read()
first = r.status
challenge = r.getheader('WWW-Authenticate') or ''
realm = re.search(r'realm="([^"]*)"', challenge).group(1)
nonce = re.search(r'nonce="([^"]*)"', challenge).group(1)
# Well past the lifetime: the server's time() is the kernel's coarse clock
# and may read a second behind this one.
if mode == 'stale': nonce = str(int(time.time()) - 310)
if mode == 'future': nonce = str(int(time.time()) + 120)
if mode == 'wrongpass': password = 'guess'
digest_uri = '/other' if mode == 'otheruri' else uri
nc, cnonce, qop = '00000001', '0a4f113b', 'auth'
response = md5(':'.join([md5(f'{user}:{realm}:{password}'), nonce, nc, cnonce, qop,
                         md5(f'GET:{digest_uri}')]))
auth = (f'Digest username="{user}", realm="{realm}", nonce="{nonce}", uri="{digest_uri}", '
        f'qop={qop}, nc={nc}, cnonce="{cnonce}", response="{response}"')
if mode == 'nocnonce': auth = auth.replace(f', cnonce="{cnonce}"', '')
if mode == 'basic': auth = 'Basic dTpzZWNyZXQ='
c = http.client.HTTPConnection(host, port, timeout=20)
c.request('GET', uri, headers={'Authorization': auth})
r = c.getresponse(); body = r.read()
print(first, r.status, len(body), end='')
)PY";

// A password file as a user makes one: hashlib's MD5 of "user:realm:password".
const char *const kPasswordFileWriter = R"PY(
import hashlib, sys
md5 = lambda s: hashlib.md5(s.encode()).hexdigest()
with open(sys.argv[1], 'w') as f:
    f.write('not a password line\n')
    f.write('u:other.realm:' + md5('u:other.realm:secret') + '\n')
    f.write('v:kivrun.local:' + md5('v:kivrun.local:secret') + '\n')
    f.write('u:kivrun.local:' + md5('u:kivrun.local:secret') + '\n')
)PY";

// Checks what the server does with a password file beside the shared file, with a folder as the
// share, and with dates in requests and replies. Each test builds its files under m_root, a
// temporary folder of its own, shares one path and reads the raw replies. The Digest test runs the
// two Python scripts above: one writes the password file, the other fetches a challenge and
// answers it, correctly or with one part spoiled. A shared folder covers its listing or index page
// only, and the tests confirm that its entries stay refused.
class HttpFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server takes requests from here on, but the test's own path is shared only in the
        // test body, once its files are in place.
        ASSERT_TRUE(m_server.listen());
        // A folder of the case's own, gone with it: a case run again finds
        // none of the files and links it made the first time.
        m_folder = std::make_unique<QTemporaryDir>(TestEnvironment::privateRoot() +
                                                   QStringLiteral("/home/case-XXXXXX"));
        ASSERT_TRUE(m_folder->isValid());
        m_root = m_folder->path();
    }

    HttpTestServer m_server{"127.0.37.50"};
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_root;
};

TEST_F(HttpFolders, PasswordFileBesideTheSharedFile)
{
    const QString folder = m_root + QStringLiteral("/Locked");
    const QString path = folder + QStringLiteral("/plan.pdf");
    const QByteArray content = writePatternFile(path, 3000);
    int exitCode = 0;
    // The matching line for user u comes last, after a line that is no entry, one of another realm
    // and one of another user; the server has to pass over those three to find it.
    runProgram(pythonProgram(),
               {QStringLiteral("-c"), QString::fromLatin1(kPasswordFileWriter),
                folder + QStringLiteral("/.htpasswd")},
               &exitCode);
    ASSERT_EQ(exitCode, 0);
    mg_set_shared_path(path.toUtf8().constData());
    const QByteArray target = announcedTarget(path);

    const RawReply challenge = rawGet(m_server, target);
    EXPECT_EQ(challenge.status, 401);
    // The nonce must be digits only: the Digest script makes its stale and future nonces from the
    // clock's seconds, so it relies on this form.
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^Digest qop=\"auth\", realm=\"kivrun.local\", nonce=\"\\d+\"$"))
                    .match(QString::fromStdString(challenge.header("WWW-Authenticate")))
                    .hasMatch())
        << challenge.header("WWW-Authenticate");
    EXPECT_TRUE(challenge.body.isEmpty());

    // curl's own Digest answer.
    const QString out = TestEnvironment::privateRoot() + QStringLiteral("/plan.pdf");
    // An independent client does the whole exchange: it gets the 401, works out the answer and
    // asks again, and -w reports the status of the last reply.
    const QByteArray status =
        runProgram(QStringLiteral("curl"),
                   {QStringLiteral("-sS"), QStringLiteral("--digest"), QStringLiteral("-u"),
                    QStringLiteral("u:secret"), QStringLiteral("-o"), out, QStringLiteral("-w"),
                    QStringLiteral("%{http_code}"), m_server.url(target)},
                   &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(status, "200");
    EXPECT_TRUE(readFile(out) == content);

    // The three values are the first status, the second status and the size of the second body.
    // "good" matches no branch of the script, so its answer goes out unspoiled and brings the 3000
    // bytes; the other modes must end in a second 401 with nothing in it.
    const struct {
        const char *mode;
        QByteArray expected;
    } cases[] = {
        {"good", "401 200 3000"}, {"wrongpass", "401 401 0"}, {"stale", "401 401 0"},
        {"future", "401 401 0"},  {"otheruri", "401 401 0"},  {"nocnonce", "401 401 0"},
        {"basic", "401 401 0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        const QByteArray result =
            runProgram(pythonProgram(),
                       {QStringLiteral("-c"), QString::fromLatin1(kDigestClient),
                        QString::fromLatin1(m_server.address()), QString::number(m_server.port()),
                        QString::fromLatin1(target), QString::fromLatin1(c.mode)},
                       &exitCode);
        // The script stops with an error if the challenge lacks a realm or a nonce, so a malformed
        // challenge shows here first.
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(result, c.expected);
    }

    // A path that is not shared says nothing of the password file.
    EXPECT_EQ(rawGet(m_server, announcedTarget(folder + QStringLiteral("/other.pdf"))).status, 403);
}

// The names of the listing's rows, in page order.
QStringList listedNames(const QByteArray &page)
{
    QStringList names;
    // The name pattern stops at any "<", so a row whose file name was not escaped would not match
    // and would be missing from the list. Names come back as they stand in the page, with "&lt;"
    // for "<".
    QRegularExpressionMatchIterator rows =
        QRegularExpression(QStringLiteral("<tr><td><a href=\"[^\"]*\">([^<]*)</a>"))
            .globalMatch(QString::fromUtf8(page));
    while (rows.hasNext()) {
        names << rows.next().captured(1);
    }
    return names;
}

TEST_F(HttpFolders, SharedFolderListing)
{
    const QString folder = m_root + QStringLiteral("/Shared folder");
    writePatternFile(folder + QStringLiteral("/small.txt"), 10);
    writePatternFile(folder + QStringLiteral("/big.bin"), 1536);
    // A name that is also an HTML tag: it has to be escaped in the text and percent-encoded in the
    // link.
    writePatternFile(folder + QStringLiteral("/<b>.txt"), 100);
    writePatternFile(folder + QStringLiteral("/huge.bin"), 2 * 1024 * 1024);
    QDir().mkpath(folder + QStringLiteral("/sub"));
    mg_set_shared_path(folder.toUtf8().constData());

    const RawReply redirect = rawGet(m_server, announcedTarget(folder));
    // Without the slash at the end, the folder answers with a redirect to the same path with one.
    EXPECT_EQ(redirect.status, 301);
    const QByteArray location = QByteArray::fromStdString(redirect.header("Location"));
    EXPECT_EQ(location, folder.toUtf8().replace(" ", "%20") + "/");

    // The query asks for order by size, largest first.
    const RawReply listing = rawGet(m_server, location + "?sd");
    EXPECT_EQ(listing.status, 200);
    EXPECT_EQ(listing.header("Content-Type"), "text/html; charset=utf-8");
    const QByteArray page = listing.body;
    EXPECT_TRUE(page.contains("<title>Index of " + folder.toUtf8() + "/</title>"));
    // The links in the header row offer the next order: on a page sorted by size descending, Size
    // offers ascending, and the other two columns begin with ascending.
    EXPECT_TRUE(page.contains("<a href=\"?na\">Name</a>"));
    EXPECT_TRUE(page.contains("<a href=\"?da\">Modified</a>"));
    EXPECT_TRUE(page.contains("<a href=\"?sa\">Size</a>"));
    // The parent link and the folder come before the files, whatever the order; then the sizes
    // fall from 2 MiB over 1536 and 100 to 10 bytes.
    EXPECT_EQ(listedNames(page),
              QStringList({QStringLiteral("Parent directory"), QStringLiteral("sub/"),
                           QStringLiteral("huge.bin"), QStringLiteral("big.bin"),
                           QStringLiteral("&lt;b&gt;.txt"), QStringLiteral("small.txt")}));
    EXPECT_TRUE(page.contains("big.bin</a></td><td>&nbsp;"));
    // Sizes are shown in steps of 1024: 1536 / 1024 is 1.5k, 2 MiB is 2.0M, and 10 stays a plain
    // number. A folder shows a word in place of a size.
    EXPECT_TRUE(page.contains("</td><td>&nbsp;&nbsp;1.5k</td>"));
    EXPECT_TRUE(page.contains("</td><td>&nbsp;&nbsp;2.0M</td>"));
    EXPECT_TRUE(page.contains("</td><td>&nbsp;&nbsp;[DIRECTORY]</td>"));
    EXPECT_TRUE(page.contains("</td><td>&nbsp;&nbsp;10</td>"));
    EXPECT_TRUE(page.contains("href=\"" + location + "%3Cb%3E.txt\""));
    EXPECT_FALSE(page.contains("<b>"));

    const RawReply byName = rawGet(m_server, location);
    // With no query the order is by name, ascending. mid(1, 3) skips the parent link; "sub/" leads
    // as a folder, and "<" sorts before "b".
    EXPECT_EQ(listedNames(byName.body).mid(1, 3),
              QStringList({QStringLiteral("sub/"), QStringLiteral("&lt;b&gt;.txt"),
                           QStringLiteral("big.bin")}));
    // The page is already sorted by name ascending, so the Name link now offers descending.
    EXPECT_TRUE(byName.body.contains("<a href=\"?nd\">Name</a>"));

    // The client shares what the user chose, never what lies below it.
    const RawReply entry = rawGet(m_server, location + "small.txt");
    EXPECT_EQ(entry.status, 403);

    // The option belongs to this server, which goes with the fixture, so other cases still get
    // listings. The refusal has a text of its own, which tells it from a path that is not shared.
    ASSERT_EQ(mg_set_option(m_server.ctx(), "dir_list", "no"), 1);
    const RawReply denied = rawGet(m_server, location);
    EXPECT_EQ(denied.status, 403);
    EXPECT_EQ(denied.body, "Error 403: Directory Listing Denied\nDirectory listing denied");
}

TEST_F(HttpFolders, IndexFileOfASharedFolder)
{
    const QString folder = m_root + QStringLiteral("/site");
    const QByteArray page = "<html>hello</html>";
    // QFile does not create missing folders, so the folder must exist before the open below.
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/index.htm"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(page);
    // Closing writes out what QFile still buffers; the server could otherwise read a short page.
    file.close();
    // A second possible index file stands beside the first; the reply below must still be the page
    // from index.htm.
    writePatternFile(folder + QStringLiteral("/index.cgi"), 10);
    mg_set_shared_path(folder.toUtf8().constData());

    const RawReply reply = rawGet(m_server, folder.toUtf8() + "/");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("Content-Type"), "text/html");
    EXPECT_EQ(reply.body, page);
    // The index page is handed out for the folder's own address only; asked for by name, it is an
    // entry like any other and is refused.
    EXPECT_EQ(rawGet(m_server, folder.toUtf8() + "/index.htm").status, 403);
}

TEST_F(HttpFolders, AnIndexFileIsServedOnlyWhenItLeadsInsideTheSharedFolder)
{
    const QString folder = m_root + QStringLiteral("/linked");
    const QString outside = m_root + QStringLiteral("/outside-secret.txt");
    QDir().mkpath(folder + QStringLiteral("/pages"));
    writePatternFile(outside, 64);
    const QByteArray inside = writePatternFile(folder + QStringLiteral("/pages/start.html"), 32);
    mg_set_shared_path(folder.toUtf8().constData());
    // The same bytes serve as the link's path for symlink and unlink, which want a C string.
    const QByteArray index = folder.toUtf8() + "/index.html";

    // A symlink to a file outside: refused like any path that is not shared.
    ASSERT_EQ(symlink(qPrintable(outside), index.constData()), 0);
    const RawReply refused = rawGet(m_server, folder.toUtf8() + "/");
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.body, "Error 403: Forbidden\nAccess Forbidden");

    // One that climbs out through ".." as well.
    ASSERT_EQ(unlink(index.constData()), 0);
    // A relative link is resolved from the folder that holds it, so this one reaches
    // linked/../outside-secret.txt, the same outside file as before.
    ASSERT_EQ(symlink("../outside-secret.txt", index.constData()), 0);
    EXPECT_EQ(rawGet(m_server, folder.toUtf8() + "/").status, 403);

    // One that stays inside the folder is served.
    ASSERT_EQ(unlink(index.constData()), 0);
    // Resolved the same way, this link ends at linked/pages/start.html, which lies within the
    // share.
    ASSERT_EQ(symlink("pages/start.html", index.constData()), 0);
    const RawReply served = rawGet(m_server, folder.toUtf8() + "/");
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.header("Content-Type"), "text/html");
    // The body is that of the link's target, so the link was followed and not replaced by a
    // listing.
    EXPECT_TRUE(served.body == inside);
}

TEST_F(HttpFolders, DatesAreGmtAndIfModifiedSinceIsRead)
{
    // Local time must not leak into the head.
    setenv("TZ", "IST-5:30", 1);
    // The C library reads TZ again only when told to. The minus sign means east of Greenwich, so
    // local time is 5:30 ahead, and a leak would turn 08:49:37 into 14:19:37.
    tzset();
    const QString path = m_root + QStringLiteral("/dated.pdf");
    writePatternFile(path, 700);
    const time_t modified = 784111777; // Sun, 06 Nov 1994 08:49:37 GMT
    const timeval times[2] = {{modified, 0}, {modified, 0}};
    ASSERT_EQ(utimes(path.toLocal8Bit().constData(), times), 0);
    mg_set_shared_path(path.toUtf8().constData());
    const QByteArray target = announcedTarget(path);

    const RawReply reply = rawGet(m_server, target);
    EXPECT_EQ(reply.header("Last-Modified"), "Sun, 06 Nov 1994 08:49:37 GMT");
    // The same time in hex as in any tag of this second, then the size: 700 is 2bc.
    EXPECT_EQ(reply.header("Etag"), "\"2ebc98a1.2bc\"");
    const QDateTime date =
        QDateTime::fromString(QString::fromStdString(reply.header("Date")), Qt::RFC2822Date);
    ASSERT_TRUE(date.isValid()) << reply.header("Date");
    // A minute of slack covers a slow run, yet a zone error of 5:30 hours would still be far
    // outside it.
    EXPECT_LT(std::llabs(date.toSecsSinceEpoch() - static_cast<long long>(time(nullptr))), 60);

    // Only a date later than the file's own gives 304: 08:49:38 does, while 08:49:37, the very
    // second of the change, still brings the whole file. Four ways of writing the date are
    // understood. One that cannot be read, such as the month "Foo" in a later year, counts as no
    // condition at all.
    const struct {
        const char *since;
        int status;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:38 GMT", 304},
        {"06 Nov 1994 08:49:38", 304},
        {"06/Nov/1994 08:49:38", 304},
        {"06-Nov-1994 08:49:38", 304},
        {"Thu, 01 Jan 2026 00:00:00 GMT", 304},
        {"Sun, 06 Nov 1994 08:49:37 GMT", 200},
        {"Sun, 06 Nov 1994 08:49:36 GMT", 200},
        {"Sun, 06 Foo 2030 08:49:38 GMT", 200},
        {"garbage", 200},
        {"", 200},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.since);
        const RawReply answer =
            rawGet(m_server, target, QByteArray("If-Modified-Since: ") + c.since + "\r\n");
        EXPECT_EQ(answer.status, c.status);
        // A 304 has no body, since the client is to use the copy it holds; otherwise all 700 bytes
        // come.
        EXPECT_EQ(answer.body.size(), c.status == 304 ? 0 : 700);
    }
}

} // namespace
