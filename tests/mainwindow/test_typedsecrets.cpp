// What a person types into "Search by IP or PIN" stays on the screen: typed
// key by key into the real field of the window as the program builds it,
// with the process's standard output and error caught at the descriptors and
// the log written to a file as the program writes it, the typed text shows up
// nowhere, not even its first few characters, and nothing is printed beside
// the log.

#include "tests/mainwindow/windowfixture.h"

#include "core/logdestination.h"
#include "discovery/deviceswidget.h"
#include "discovery/discovereddevice.h"
#include "discovery/mylineedit.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace
{

// The log file and the console echo that the program's main adds, once for
// the process (the logger keeps its destinations); each case reads what was
// added to the file while it ran.
class ProgramLog
{
public:
    static ProgramLog &instance()
    {
        static ProgramLog log;
        return log;
    }
    qint64 size() const { return QFileInfo(m_path).size(); }
    QByteArray readFrom(qint64 offset) const
    {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(offset)) {
            return QByteArray();
        }
        return file.readAll();
    }

private:
    ProgramLog() : m_path(m_folder.filePath(QStringLiteral("Kivrun.txt")))
    {
        LogHub::instance()->addDestination(LogDestinationFactory::makeDebugOutputDestination());
        LogHub::instance()->addDestination(
            LogDestinationFactory::makeFileDestination(m_path, true, 16 * 1024 * 1024, 1));
    }
    QTemporaryDir m_folder;
    QString m_path;
};

// Standard output or error redirected into a file at the descriptor, so that
// what any code writes there, Qt's and C's own streams included, is caught.
class CaughtDescriptor
{
public:
    explicit CaughtDescriptor(int descriptor) : m_descriptor(descriptor)
    {
        std::fflush(nullptr);
        m_file = std::tmpfile();
        m_saved = dup(descriptor);
        dup2(fileno(m_file), descriptor);
    }
    ~CaughtDescriptor() { restore(); }
    // Puts the descriptor back and returns everything written meanwhile.
    QByteArray restore()
    {
        if (m_saved >= 0) {
            std::fflush(nullptr);
            dup2(m_saved, m_descriptor);
            close(m_saved);
            m_saved = -1;
            std::rewind(m_file);
            char buffer[4096];
            size_t n = 0;
            while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0) {
                m_text.append(buffer, int(n));
            }
            std::fclose(m_file);
        }
        return m_text;
    }

private:
    int m_descriptor;
    int m_saved = -1;
    std::FILE *m_file = nullptr;
    QByteArray m_text;
};

struct TypingCase {
    const char *name;
    const char *typed;
    // The typed text's prefixes from this length on betray it (what a log of
    // every edit, or of every key, would hold); shorter ones also stand in
    // times and counts.
    int shortestBetraying;
    bool connects; // a receiver answers (the address it has may then be named)
};

QStringList betrayingRuns(const TypingCase &c)
{
    const QString typed = QString::fromLatin1(c.typed);
    QStringList runs;
    for (int n = c.shortestBetraying; n <= typed.size(); ++n) {
        runs << typed.left(n);
    }
    return runs;
}

// Whether `text` holds the typed keys' codes, one after another, at the end
// of lines that otherwise read the same, as a print of every key press would
// (other lines may come between; a log line's level and time are left out).
bool holdsKeyCodes(const QString &text, const QString &typed)
{
    static const QRegularExpression shape(
        QStringLiteral("^(?:[A-Z]{4,5} +[-0-9]+ [:.0-9]+ )?(.*?)(\\d+)\\s*$"));
    QHash<QString, QList<int>> endsByLine;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = shape.match(line);
        if (match.hasMatch()) {
            endsByLine[match.captured(1)] << match.captured(2).toInt();
        }
    }
    QList<int> keys;
    for (const QChar c : typed) {
        keys << int(c.unicode()); // Qt's key code of a digit or a dot
    }
    for (const QList<int> &ends : qAsConst(endsByLine)) {
        for (int i = 0; i + keys.size() <= ends.size(); ++i) {
            if (ends.mid(i, keys.size()) == keys) {
                return true;
            }
        }
    }
    return false;
}

class TypedSecretTest : public WindowFixture, public ::testing::WithParamInterface<TypingCase>
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        ProgramLog::instance();
        LogHub::instance()->setLoggingLevel(LogLevel::Trace);
    }
    void TearDown() override
    {
        WindowFixture::TearDown();
        LogHub::instance()->setLoggingLevel(LogLevel::Info);
    }
};

// 672317 stands for 127.0.0.2 on the test PC's adapter (127.0.0.9), where the
// fake receiver takes it; 127.0.0.3 has no receiver.
TEST_P(TypedSecretTest, TypedTextReachesNoOutputAndNoLog)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const TypingCase &c = GetParam();
    const QString typed = QString::fromLatin1(c.typed);
    ASSERT_TRUE(startReceiver());
    receiver.textChannel().setAcceptedPasswords({typed});
    build();
    window->show();
    const qint64 logStart = ProgramLog::instance().size();

    CaughtDescriptor out(STDOUT_FILENO);
    CaughtDescriptor err(STDERR_FILENO);
    auto *field = page()->findChild<MyLineEdit *>(QStringLiteral("lineEdit_pincode"));
    bool typedIn = false;
    bool ended = false;
    if (field && field->placeholderText() == QLatin1String("Search by IP or PIN")) {
        window->activateWindow();
        field->setFocus();
        typedIn = waitUntil([field] { return field->hasFocus(); });
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        ended = waitUntil([this, &c] {
            return c.connects ? window->layoutStatus() == codeOf(LayoutStatus::STATUS_CONNECTED)
                              : !ConnectServerHelper::instance()->isBusy();
        });
    }
    const QString stdoutText = QString::fromLocal8Bit(out.restore());
    const QString stderrText = QString::fromLocal8Bit(err.restore());
    const QString logText = QString::fromUtf8(ProgramLog::instance().readFrom(logStart));

    ASSERT_NE(field, nullptr) << "no \"Search by IP or PIN\" field on the page shown";
    ASSERT_TRUE(typedIn) << "the field takes no focus";
    ASSERT_TRUE(ended) << "the attempt did not end as expected";
    ASSERT_FALSE(logText.isEmpty()) << "nothing was logged to the file";
    for (const QString &run : betrayingRuns(c)) {
        EXPECT_FALSE(stdoutText.contains(run)) << run.toStdString() << " on standard output";
        EXPECT_FALSE(stderrText.contains(run)) << run.toStdString() << " on standard error";
        EXPECT_FALSE(logText.contains(run)) << run.toStdString() << " in the log file";
        EXPECT_EQ(log->count(run), 0) << run.toStdString() << " in the log";
    }
    const QString returnKey = QString::number(int(Qt::Key_Return));
    for (const QString *text : {&stdoutText, &stderrText, &logText}) {
        EXPECT_FALSE(holdsKeyCodes(*text, typed)) << "the keys, one by one:\n"
                                                  << text->toStdString();
        EXPECT_FALSE(text->contains(returnKey)) << "the Return key's code";
    }
    // Nothing is printed beside the log, whose echo goes to standard error
    // (where Qt's own platform messages go too).
    EXPECT_TRUE(stdoutText.isEmpty()) << stdoutText.toStdString();
}

class TypingTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        LogHub::instance()->setLoggingLevel(LogLevel::Trace);
    }
    void TearDown() override
    {
        WindowFixture::TearDown();
        LogHub::instance()->setLoggingLevel(LogLevel::Info);
    }
};

// An address half typed on the device page when the receiver list empties:
// the page makes way for the no-receiver page, whose field takes the typing
// and the focus, so the keys that follow complete the same address. No key
// writes a log line of its own.
TEST_F(TypingTest, TheListEmptyingUnderTheTypingKeepsIt)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    build();
    window->show();
    window->deviceAvailableList(std::make_shared<DiscoveredDeviceList>(DiscoveredDeviceList{
        {QStringLiteral("Lab"), QStringLiteral("10.0.0.1"), QStringLiteral("0x1")}}));
    auto *field = form().page_devices->findChild<MyLineEdit *>(QStringLiteral("lineEdit_pincode"));
    ASSERT_NE(field, nullptr);
    window->activateWindow();
    field->setFocus();
    ASSERT_TRUE(waitUntil([field] { return field->hasFocus(); }));
    const int before = log->lines().size();
    QTest::keyClicks(field, QStringLiteral("192.16"));
    EXPECT_LT(log->lines().size() - before, 6) << qPrintable(log->lines().mid(before).join('\n'));

    // The list's sweeps: everything was seen since the start, then nothing.
    QObject *panel = window->findChild<DevicesWidget *>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(panel, "refreshTick"));
    ASSERT_TRUE(QMetaObject::invokeMethod(panel, "refreshTick"));
    ASSERT_TRUE(waitUntil([this] { return page() == form().page_not_find_device; }));
    auto *other =
        form().page_not_find_device->findChild<MyLineEdit *>(QStringLiteral("lineEdit_pincode"));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->text(), QStringLiteral("192.16"));
    ASSERT_TRUE(waitUntil([other] { return other->hasFocus(); }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("8.1.1"));
    EXPECT_EQ(other->text(), QStringLiteral("192.168.1.1"));
    EXPECT_EQ(ConnectServerHelper::instance()->connectFailedCount(), 0);

    // A receiver found again: the device page takes the typing back.
    window->deviceAvailableList(std::make_shared<DiscoveredDeviceList>(DiscoveredDeviceList{
        {QStringLiteral("Lab"), QStringLiteral("10.0.0.1"), QStringLiteral("0x1")}}));
    ASSERT_TRUE(waitUntil([this] { return page() == form().page_devices; }));
    EXPECT_EQ(field->text(), QStringLiteral("192.168.1.1"));
}

INSTANTIATE_TEST_SUITE_P(Field, TypedSecretTest,
                         ::testing::Values(TypingCase{"Pin", "672317", 4, true},
                                           TypingCase{"UnansweredAddress", "127.0.0.3", 9, false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
