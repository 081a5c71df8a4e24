/*
 * Runs a helper program that really crashes, then checks the dump, the crash log and the report it
 * posts. The fixture empties the data folder, starts a loopback HTTP server and stores its address
 * in the settings, which must happen before a helper runs. The crash log's text read from disk is
 * then compared with the log_message field the server received, so the two test halves meet there.
 * The server and the wait for the helper share one thread, and its event loop has to keep running
 * for a post to be answered. The last two tests call the formatting, signal mapping and dump
 * clean-up directly, without a helper.
 */
#include "core/appdatapaths.h"
#include "core/settingsfiles.h"
#include "platform/crashhandler.h"
#include "tests/support/waituntil.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/time.h>

namespace
{

// A loopback HTTP endpoint that records each POST body and answers as the
// crash-report server does.
class ReportServer
{
public:
    bool start()
    {
        // Port 0 lets the system pick a free port, so address() is meaningful only after this has
        // succeeded.
        if (!m_server.listen(QHostAddress(QStringLiteral("127.0.0.31")), 0)) {
            return false;
        }
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // A request may arrive in several pieces. The buffer belongs to one connection and
                // lives as long as the lambda that holds it.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    const int end = buffer->indexOf("\r\n\r\n");
                    if (end < 0) {
                        return;
                    }
                    const QRegularExpression lengthHeader(
                        QStringLiteral("(?i)content-length:\\s*(\\d+)"));
                    const auto match = lengthHeader.match(QString::fromLatin1(buffer->left(end)));
                    const int length = match.hasMatch() ? match.captured(1).toInt() : 0;
                    // The body starts 4 bytes after the end of the headers, past the blank line's
                    // CR LF CR LF. With headers of 120 bytes and a length of 30, nothing is
                    // recorded until 154 bytes are there. A request without the length header
                    // counts as having an empty body.
                    if (buffer->size() < end + 4 + length) {
                        return;
                    }
                    headers.append(buffer->left(end));
                    bodies.append(buffer->mid(end + 4, length));
                    const QByteArray answer = "{\"status\":\"OK\"}";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                  "Connection: close\r\nContent-Length: " +
                                  QByteArray::number(answer.size()) + "\r\n\r\n" + answer);
                    // Qt sends what is still waiting to be written before it closes the
                    // connection, so the answer is not lost.
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        return true;
    }
    QString address() const
    {
        return QStringLiteral("http://127.0.0.31:%1/log.php").arg(m_server.serverPort());
    }

    QList<QByteArray> headers;
    QList<QByteArray> bodies;

private:
    QTcpServer m_server;
};

QStringList filesIn(const QString &folder, const QString &pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files);
}

// Runs the helper to its end and returns its exit code. A caller that expects a crash must ask for
// the status as well, since the code alone does not tell an exit from a signal.
int runHelper(const QStringList &arguments, QProcess::ExitStatus *status = nullptr)
{
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedChannels);
    helper.start(QStringLiteral(KIVRUN_CRASH_HELPER), arguments);
    EXPECT_TRUE(helper.waitForStarted(5000));
    // Keep the event loop going: the report server lives on this thread.
    waitUntil([&] { return helper.state() == QProcess::NotRunning; }, 30000);
    if (status) {
        *status = helper.exitStatus();
    }
    return helper.exitCode();
}

class CrashReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests count exactly one dump and one log, so files left by an earlier test have to
        // go first.
        m_folder = getAppDataPath();
        QDir(m_folder).removeRecursively();
        ASSERT_TRUE(m_server.start());
        // The port is known only now that the server listens.
        SettingsFiles::writeSetting(QStringLiteral("crash_report_address"), m_server.address());
    }

    // One dump and one crash log of the second of the crash, with the
    // report's lines; returns the crash log's text.
    QByteArray checkFilesOfOneCrash(const QDateTime &before, const QDateTime &after)
    {
        const QStringList dumps = filesIn(m_folder, QStringLiteral("*.dmp"));
        const QStringList logs =
            filesIn(m_folder + QStringLiteral("/Ovela_Log"), QStringLiteral("*.log"));
        EXPECT_EQ(dumps.size(), 1) << dumps.join(',').toStdString();
        EXPECT_EQ(logs.size(), 1) << logs.join(',').toStdString();
        // The checks above do not stop the function, and first() below needs a non-empty list.
        if (dumps.size() != 1 || logs.size() != 1) {
            return QByteArray();
        }
        const QRegularExpression dumpName(
            QStringLiteral("^Kivrun_(\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d)\\.dmp$"));
        const auto match = dumpName.match(dumps.first());
        EXPECT_TRUE(match.hasMatch()) << dumps.first().toStdString();
        const QString stamp = match.captured(1);
        EXPECT_EQ(logs.first(), QStringLiteral("crash-%1.log").arg(stamp));
        const QDateTime when = QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd hh-mm-ss"));
        // The stamp has whole seconds while the two times have milliseconds. A crash at
        // 12:00:05.700 is stamped 12:00:05, which is earlier than a start at 12:00:05.200; the
        // second of slack allows for that.
        EXPECT_GE(when, before.addSecs(-1));
        EXPECT_LE(when, after.addSecs(1));

        QFile dump(m_folder + QLatin1Char('/') + dumps.first());
        EXPECT_TRUE(dump.open(QIODevice::ReadOnly));
        const QByteArray dumpText = dump.readAll();
        EXPECT_TRUE(dumpText.contains("signal: 11 (SIGSEGV)"));
        EXPECT_TRUE(dumpText.contains("si_code: 1\n")); // SEGV_MAPERR
        EXPECT_TRUE(dumpText.contains("fault address: 0x0000000000000010"));
        EXPECT_TRUE(dumpText.contains("rip = 0x"));
        EXPECT_TRUE(dumpText.contains("kivrunTestCrashHere"));
        // The helper's name is searched for only from this heading on, so a mention in the stack
        // above does not satisfy the check.
        const int maps = dumpText.indexOf("/proc/self/maps:\n");
        EXPECT_GT(maps, 0);
        EXPECT_TRUE(dumpText.mid(maps).contains("crashhelper"));

        QFile log(m_folder + QStringLiteral("/Ovela_Log/") + logs.first());
        EXPECT_TRUE(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        EXPECT_TRUE(text.endsWith("\r\n"));
        // Equal counts mean that no line ends in a bare LF.
        EXPECT_EQ(text.count('\n'), text.count("\r\n"));
        QList<QByteArray> lines = text.split('\n');
        // The text ends in a line break, so the split leaves an empty piece at the end.
        lines.removeLast();
        EXPECT_GE(lines.size(), 6);
        if (lines.size() < 6) {
            return text;
        }
        for (QByteArray &line : lines) {
            line.chop(1); // the CR
        }
        // The same code that exceptionCodeForSignal gives for SIGSEGV, here as eight hex digits
        // without a prefix.
        EXPECT_EQ(lines.at(0), "ErrorCode:C0000005");
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^Address:[0-9A-F]{16}$"))
                        .match(QString::fromLatin1(lines.at(1)))
                        .hasMatch())
            << lines.at(1).toStdString();
        EXPECT_EQ(lines.at(2), "Flags:00000000");
        EXPECT_EQ(lines.at(3), "Version:4.6.1027");
        EXPECT_EQ(lines.at(4), "CallStack:");
        const int frames = lines.size() - 5;
        EXPECT_LE(frames, 100);
        // The stack starts at the faulting function.
        EXPECT_TRUE(lines.at(5).startsWith("kivrunTestCrashHere():[crashhelper](File:N/A@LineN/A)"))
            << lines.at(5).toStdString();
        const QRegularExpression frameLine(
            QStringLiteral("^.+\\(\\):\\[.+\\]\\(File:.+@Line.+\\)$"));
        for (int i = 5; i < lines.size(); ++i) {
            EXPECT_TRUE(frameLine.match(QString::fromLatin1(lines.at(i))).hasMatch())
                << lines.at(i).toStdString();
        }
        return text;
    }

    void checkForm(const QByteArray &body, const QByteArray &crashLog)
    {
        // Every value fully percent-encoded, the fields in their order.
        const QList<QByteArray> pairs = body.split('&');
        // Splitting at '&' gives six pairs only if any '&' inside a value, such as in the log
        // text, was encoded. A failed ASSERT leaves this helper only; the calling test goes on.
        ASSERT_EQ(pairs.size(), 6) << body.toStdString();
        const char *names[] = {"tv_mac_address", "tv_ip_address", "tv_device_name",
                               "tv_check_table", "log_code",      "log_message"};
        QMap<QString, QByteArray> values;
        for (int i = 0; i < 6; ++i) {
            const int equals = pairs.at(i).indexOf('=');
            ASSERT_GT(equals, 0);
            EXPECT_EQ(pairs.at(i).left(equals), QByteArray(names[i]));
            EXPECT_FALSE(pairs.at(i).mid(equals + 1).contains(' '));
            // fromPercentEncoding leaves '+' alone, so a space sent as '+' would not match the log
            // below; it has to come as %20.
            values.insert(QString::fromLatin1(names[i]),
                          QByteArray::fromPercentEncoding(pairs.at(i).mid(equals + 1)));
        }
        // The IP address depends on the machine, so of tv_ip_address only the name and place are
        // checked, not the value.
        EXPECT_EQ(values.value("tv_mac_address"), "00:00:00:00:00:00");
        EXPECT_EQ(values.value("tv_device_name"), QHostInfo::localHostName().toUtf8());
        EXPECT_EQ(values.value("tv_check_table"), "1");
        EXPECT_EQ(values.value("log_code"), "101");
        // Byte for byte, CR LF line ends included.
        EXPECT_EQ(values.value("log_message"), crashLog);
    }

    QString m_folder;
    ReportServer m_server;
};

} // namespace

TEST_F(CrashReportTest, ARealCrashLeavesItsFilesAndTheFreshCopyPostsTheReport)
{
    const QDateTime before = QDateTime::currentDateTime();
    QProcess::ExitStatus status = QProcess::NormalExit;
    const int code = runHelper({QStringLiteral("crash"), QStringLiteral("0")}, &status);
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_EQ(status, QProcess::CrashExit);
    // For a process killed by a signal the exit code here is the signal's number. The handler
    // therefore has to let SIGSEGV end the process after writing its files, not exit by itself.
    EXPECT_EQ(code, SIGSEGV);
    const QByteArray crashLog = checkFilesOfOneCrash(before, after);

    // The detached fresh copy starts once the crashed one has gone, and posts.
    ASSERT_TRUE(waitUntil([&] { return !m_server.bodies.isEmpty(); }, 20000));
    // The server appends the headers before the body, so a recorded body means its headers are
    // there too.
    EXPECT_TRUE(m_server.headers.first().startsWith("POST /log.php "));
    EXPECT_TRUE(m_server.headers.first().toLower().contains(
        "content-type: application/x-www-form-urlencoded"));
    checkForm(m_server.bodies.first(), crashLog);
    // Another process removes the marker, some time after the server has recorded the body, hence
    // the wait.
    EXPECT_TRUE(waitUntil(
        [&] { return !QFile::exists(CrashHandler::pendingReportMarkerPath(m_folder)); }, 5000));

    // Posted once: a later start finds nothing to post.
    EXPECT_EQ(runHelper({}), 0);
    // runHelper kept the event loop going until the helper had ended, so a second post would have
    // been served during that call.
    EXPECT_EQ(m_server.bodies.size(), 1);
}

TEST_F(CrashReportTest, ACrashDuringStartUpRestartsNothingAndTheNextStartPosts)
{
    const QDateTime before = QDateTime::currentDateTime();
    QProcess::ExitStatus status = QProcess::NormalExit;
    // The call differs from the test above only in 10000 in place of 0. Nothing may be posted now,
    // and the marker has to stay, as it is what makes the next run post.
    runHelper({QStringLiteral("crash"), QStringLiteral("10000")}, &status);
    EXPECT_EQ(status, QProcess::CrashExit);
    const QByteArray crashLog = checkFilesOfOneCrash(before, QDateTime::currentDateTime());
    EXPECT_TRUE(QFile::exists(CrashHandler::pendingReportMarkerPath(m_folder)));
    EXPECT_TRUE(m_server.bodies.isEmpty());

    EXPECT_EQ(runHelper({}), 0);
    // No wait is needed: the helper is expected to finish its post before it exits.
    ASSERT_EQ(m_server.bodies.size(), 1);
    checkForm(m_server.bodies.first(), crashLog);
    EXPECT_FALSE(QFile::exists(CrashHandler::pendingReportMarkerPath(m_folder)));
}

// A null pointer and an empty string both become N/A. A function name is cut to 1023 characters,
// and the whole line to the buffer: size 8 leaves room for the 7 characters of "main():" and the
// terminator.
TEST(CrashHandlerTest, FrameLinesAndFaultCodes)
{
    char line[4096];
    CrashHandler::formatFrameLine(line, sizeof line, nullptr, "libfoo.so.1", nullptr, "");
    EXPECT_STREQ(line, "N/A():[libfoo.so.1](File:N/A@LineN/A)");
    CrashHandler::formatFrameLine(line, sizeof line, "main", "Kivrun", "main.cpp", "12");
    EXPECT_STREQ(line, "main():[Kivrun](File:main.cpp@Line12)");
    const std::string longName(2000, 'f');
    CrashHandler::formatFrameLine(line, sizeof line, longName.c_str(), nullptr, nullptr, nullptr);
    EXPECT_EQ(std::string(line), std::string(1023, 'f') + "():[N/A](File:N/A@LineN/A)");
    CrashHandler::formatFrameLine(line, 8, "main", "Kivrun", "x", "1");
    EXPECT_STREQ(line, "main():");

    EXPECT_EQ(CrashHandler::exceptionCodeForSignal(SIGSEGV), 0xC0000005u);
    EXPECT_EQ(CrashHandler::exceptionCodeForSignal(SIGBUS), 0xC0000006u);
    EXPECT_EQ(CrashHandler::exceptionCodeForSignal(SIGILL), 0xC000001Du);
    EXPECT_EQ(CrashHandler::exceptionCodeForSignal(SIGFPE), 0xC0000094u);
    EXPECT_EQ(CrashHandler::exceptionCodeForSignal(SIGABRT), 0x40000015u);
}

TEST(CrashHandlerTest, OldDumpsAreDeletedInEveryFolder)
{
    // The clean-up is started one level higher, so even the files directly in this folder are
    // found only by descending.
    const QString folder = getAppDataPath() + QStringLiteral("/cleanup");
    QDir().mkpath(folder + QStringLiteral("/sub/deeper"));
    const QDateTime now = QDateTime::currentDateTime();
    // The ages lie on both sides of a limit between two months and three months and a day; the log
    // is the oldest file and still has to stay.
    struct Case {
        const char *path;
        QDateTime modified;
        bool kept;
    } cases[] = {
        {"/old.dmp", now.addMonths(-3).addDays(-1), false},
        {"/recent.dmp", now.addMonths(-2), true},
        {"/sub/deeper/old.dmp", now.addMonths(-3).addDays(-1), false},
        {"/sub/recent.dmp", now.addDays(-1), true},
        {"/old.log", now.addMonths(-6), true}, // only dumps are cleaned up
    };
    for (const Case &c : cases) {
        const QString path = folder + QLatin1String(c.path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("dump");
        file.close();
        const qint64 seconds = c.modified.toSecsSinceEpoch();
        const timeval times[2] = {{seconds, 0}, {seconds, 0}};
        // The time is set after the file is closed, because writing would set it to now again.
        ASSERT_EQ(utimes(QFile::encodeName(path).constData(), times), 0);
    }
    cleanupOldDumps(getAppDataPath());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(QFile::exists(folder + QLatin1String(c.path)), c.kept);
    }
    cleanupOldDumps(getAppDataPath() + QStringLiteral("/missing")); // logs, does nothing
}
