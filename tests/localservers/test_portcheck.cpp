// The start-up port check: the probe over /proc, ending receiver programs by
// name and the dialog. Every test process runs in a PID and a network
// namespace of its own (the fixed ports 51040, 51030 and 8121; /proc shows
// only this test and its children, so nothing else is ever ended). The
// receiver programs are copies of sleep under their names.

#include "core/screenmetrics.h"
#include "localservers/checkportusable.h"
#include "localservers/dialogcheckport.h"
#include "platform/processtable.h"
#include "tests/localservers/localtestsupport.h"
#include "tests/localservers/namedprocess.h"
#include "tests/localservers/processnamespace.h"
#include "tests/support/netnamespace.h"
#include "tests/support/testenvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <unistd.h>

namespace
{

// Tries the two usual places in order and gives the first path that exists, or an empty string
// when neither does.
QString sleepProgram()
{
    for (const char *candidate : {"/usr/bin/sleep", "/bin/sleep"}) {
        if (QFile::exists(QString::fromLatin1(candidate))) {
            return QString::fromLatin1(candidate);
        }
    }
    return QString();
}

// One folder below the test's private root takes all copies, so two processes started under the
// same name come from the same path.
QString programFolder()
{
    return QDir(TestEnvironment::privateRoot()).filePath(QStringLiteral("programs"));
}

// A copy of sleep named `name`, started for at most a minute.
std::unique_ptr<NamedProcess> startNamed(const QString &name, const QList<int> &ports = {},
                                         bool ignoreTerminate = false)
{
    // A failed start is only recorded, with ADD_FAILURE: the fatal ASSERT macros return without a
    // value and cannot stand in a function that returns one. The caller gets a non-null object
    // either way, and the object owns the started process.
    auto process = std::make_unique<NamedProcess>();
    const QString path = NamedProcess::copyOf(sleepProgram(), programFolder(), name);
    if (!process->start(path, {QStringLiteral("60")}, ports, ignoreTerminate)) {
        ADD_FAILURE() << "cannot start " << name.toStdString() << ": "
                      << process->error().toStdString();
    }
    return process;
}

// Finds a widget by type and object name. findChild searches the whole tree below `parent`, so
// widgets inside the pages of the stacked widget are found as well. T has to fit the widget's
// class, otherwise the search finds nothing, just as for a wrong name.
template <typename T> T *child(QObject &parent, const char *name)
{
    T *found = parent.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The receiver service's side of the stop request: every connection's
// bytes, until the peer closes.
class StopRequestServer : public QTcpServer
{
public:
    // Loopback only; false when the port is already taken.
    bool start() { return listen(QHostAddress(QHostAddress::LocalHost), 8121); }
    QByteArray received;
    bool peerClosed = false;

protected:
    // Takes over the descriptor itself instead of queueing a pending connection, so newConnection
    // is not used here. The sockets are children of the server and live as long as it does. The
    // bytes of all connections go into the one `received`.
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        connect(socket, &QTcpSocket::readyRead, this,
                [this, socket] { received += socket->readAll(); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Whatever is still buffered is taken before peerClosed is set, so a test that waits
            // for peerClosed can compare `received` as the complete message.
            received += socket->readAll();
            peerClosed = true;
        });
    }
};

TEST(ProcNetTcp, OnlyListenersOnTheLocalPortCount)
{
    // Ports in /proc/net/tcp are hexadecimal: C760 is 51040, C756 is 51030 and 1FB9 is 8121. The
    // field after the two addresses is the state, where 0A is a listener, 01 an established
    // connection and 06 TIME_WAIT. Rows 6 and 7 are malformed, one cut short and one without a
    // readable port; they must neither stop the parsing nor add an inode.
    const QByteArray tcp =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
        "timeout inode\n"
        "   0: 00000000:C760 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0   "
        "     0 111 1 0000000000000000 100 0 0 10 0\n"
        "   1: 0100007F:E332 0100007F:C760 01 00000000:00000000 00:00000000 00000000     0   "
        "     0 222 1 0000000000000000 20 4 30 10 -1\n"
        "   2: 0100007F:C756 0100007F:E333 01 00000000:00000000 00:00000000 00000000     0   "
        "     0 333 1 0000000000000000 20 4 30 10 -1\n"
        "   3: 0100007F:C756 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0   "
        "     0 444 1 0000000000000000 100 0 0 10 0\n"
        "   4: 00000000:C756 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0   "
        "     0 445 1 0000000000000000 100 0 0 10 0\n"
        "   5: 0100007F:1FB9 0100007F:C761 06 00000000:00000000 03:00000AD9 00000000     0   "
        "     0 0 3 0000000000000000\n"
        "   6: short line 0A\n"
        "   7: 00000000:ZZZZ 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0   "
        "     0 666 1\n";
    // IPv6 rows carry addresses of 32 hexadecimal digits instead of 8, so the port cannot be read
    // from a fixed column.
    const QByteArray tcp6 =
        "  sl  local_address                         remote_address                        st "
        "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 00000000000000000000000000000000:1FB9 00000000000000000000000000000000:0000 0A "
        "00000000:00000000 00:00000000 00000000     0        0 555 1 0000000000000000 100 0 0 10 "
        "0\n";
    // The inodes are compared in order, so they have to come back in the order of the table's
    // rows: port 51030 gives 444 from row 3, then 445 from row 4.
    const struct {
        const QByteArray *table;
        int port;
        QVector<quint64> inodes;
    } cases[] = {
        {&tcp, 51040, {111}},      // the remote end of line 1 does not count
        {&tcp, 51030, {444, 445}}, // line 2 is a connection, not a listener
        {&tcp, 8121, {}},          // TIME_WAIT
        {&tcp6, 8121, {555}},      {&tcp, 52020, {}}, {&tcp6, 51040, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(ProcNetTcp::listeningInodes(*c.table, c.port), c.inodes);
    }
    // An empty table, without even the heading row, gives an empty list.
    EXPECT_TRUE(ProcNetTcp::listeningInodes(QByteArray(), 51040).isEmpty());
}

// Sets up one listener in a child process and two in the test itself, then asks about each port,
// passing the pid that is to count as "ourselves". A port is usable when nobody listens on it or
// when the listener belongs to that pid.
TEST(CheckPortUsable, TellsOursFromAnotherProgramsListener)
{
    KIVRUN_REQUIRE_PROCESS_NAMESPACE();
    auto log = CapturedLog::install(LogLevel::Debug);
    auto holder = startNamed(QStringLiteral("portholder"), {51040});
    QTcpServer ours;
    ASSERT_TRUE(ours.listen(QHostAddress::Any, 51030));
    QTcpServer oursOnIpv6;
    // An IPv6 listener is listed in /proc/net/tcp6 and not in /proc/net/tcp, so the check of 8121
    // below succeeds with the right log line only if that table is read too.
    ASSERT_TRUE(oursOnIpv6.listen(QHostAddress::AnyIPv6, 8121));
    const quint32 ownPid = quint32(getpid());

    EXPECT_FALSE(checkPortUsable(51040, ownPid));
    const QStringList used = log->matching(QStringLiteral("port 51040 is used by"));
    ASSERT_EQ(used.size(), 1);
    EXPECT_TRUE(used.first().startsWith(QStringLiteral("DEBUG")));
    EXPECT_TRUE(used.first().contains(QStringLiteral("\"portholder\"")))
        << used.first().toStdString();
    // The line carries two pids: first the one passed in as our own, then that of the process
    // holding the port.
    EXPECT_EQ(log->count(QStringLiteral("itself pid %1  cmd  %2").arg(ownPid).arg(holder->pid())),
              1);

    // A port held by the asking process counts as usable; only the log line tells this case from a
    // free port.
    EXPECT_TRUE(checkPortUsable(51030, ownPid));
    EXPECT_EQ(log->count(QStringLiteral("port 51030 is used by itself!")), 1);
    EXPECT_TRUE(checkPortUsable(8121, ownPid));
    EXPECT_EQ(log->count(QStringLiteral("port 8121 is used by itself!")), 1);
    EXPECT_TRUE(checkPortUsable(52020, ownPid));
    EXPECT_EQ(log->count(QStringLiteral("port 52020 is ready to listen")), 1);

    // Seen from the holder, the listener is its own, and ours is another's.
    EXPECT_TRUE(checkPortUsable(51040, quint32(holder->pid())));
    EXPECT_FALSE(checkPortUsable(51030, quint32(holder->pid())));

    // The next check follows without a wait, so the holder's listener has to be gone by the time
    // kill() returns.
    holder->kill();
    EXPECT_TRUE(checkPortUsable(51040, ownPid));
    EXPECT_EQ(log->count(QStringLiteral("port 51040 is ready to listen")), 1);
}

// The pid given to both lookups is the process to leave out. That lets the test take the place of
// any process, here the first copy, and see which other one is picked.
TEST(ProcessTable, EndsOnlyTheFirstOtherProcessOfTheName)
{
    KIVRUN_REQUIRE_PROCESS_NAMESPACE();
    auto first = startNamed(QStringLiteral("OvelaPro.exe"));
    auto second = startNamed(QStringLiteral("OvelaPro.exe"));
    // The name has 27 characters, while Linux keeps only 15 in a process's comm. A lookup through
    // comm would see "A name longer t" and miss it.
    auto longName = startNamed(QStringLiteral("A name longer than comm.exe"));
    // The process left out below has the lower pid, so a search in rising pid order that ignored
    // the exclusion would return it and fail the test.
    ASSERT_LT(first->pid(), second->pid());

    // As seen by the first one, the first other is the second.
    EXPECT_EQ(ProcessTable::firstByExeName(QStringLiteral("OvelaPro.exe"), first->pid()),
              second->pid());
    EXPECT_TRUE(ProcessTable::endFirstByExeName(QStringLiteral("OvelaPro.exe"), first->pid(),
                                                DialogCheckPort::kEndProcessWaitMs));
    EXPECT_TRUE(second->waitForEnd(5000));
    // SIGTERM and not SIGKILL: a program that reacts to the request in time is not killed.
    EXPECT_EQ(second->endSignal(), SIGTERM);
    EXPECT_FALSE(first->hasEnded());

    // Names are whole and case-sensitive; a long name is read in full.
    EXPECT_EQ(ProcessTable::firstByExeName(QStringLiteral("ovelapro.exe"), getpid()), 0);
    EXPECT_EQ(ProcessTable::firstByExeName(QStringLiteral("OvelaPro"), getpid()), 0);
    EXPECT_EQ(ProcessTable::firstByExeName(QStringLiteral("A name longer than comm.exe"), getpid()),
              longName->pid());

    // Never ourselves, and nothing when no other process has the name.
    const QString ownName = ProcessTable::exeName(getpid());
    ASSERT_FALSE(ownName.isEmpty());
    EXPECT_FALSE(ProcessTable::endFirstByExeName(ownName, getpid(), 2000));
    EXPECT_FALSE(ProcessTable::endFirstByExeName(QStringLiteral("Melko.exe"), getpid(), 2000));
    EXPECT_FALSE(first->hasEnded());
}

// Gives each test a fresh dialog on a pretended 1920x1080 screen, so that the results do not
// depend on the real display.
class DialogCheckPortTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come before the dialog is built, because the dialog takes its size and fonts from
        // the screen metrics during construction.
        ScreenMetrics::setOverride(QRect(0, 0, 1920, 1080));
        dialog = std::make_unique<DialogCheckPort>();
    }
    void TearDown() override
    {
        // The dialog goes first, so that it never exists without the pretended screen.
        dialog.reset();
        ScreenMetrics::clearOverride();
    }

    // The click is delivered directly, so the button's handler has run when this returns. The
    // tests rely on that when they look at the page, the result or the elapsed time right
    // afterwards.
    void click(const char *button)
    {
        QTest::mouseClick(child<QPushButton>(*dialog, button), Qt::LeftButton);
    }
    QWidget *currentPage()
    {
        return child<QStackedWidget>(*dialog, "stackedWidget")->currentWidget();
    }
    bool waitForStopThreadToGo()
    {
        return waitUntil([&] { return dialog->stopRequestThread() == nullptr; });
    }
    // Opens the check as the window does and handles events until it has
    // ended: its result, -1 when it did not end.
    int runCheck()
    {
        // Watching starts before the dialog is opened, so that an early end is not missed. Callers
        // queue their clicks with a zero timer beforehand; these run while waitUntil handles
        // events.
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        dialog->openCheck();
        if (!waitUntil([&] { return finished.count() > 0; })) {
            return -1;
        }
        // finished() carries the dialog's result: 1 is Accepted, 0 is Rejected.
        return finished.first().first().toInt();
    }

    std::unique_ptr<DialogCheckPort> dialog;
};

TEST_F(DialogCheckPortTest, OkEndsOneReceiverProgramOfEachNameAndAsksTheServiceToStop)
{
    KIVRUN_REQUIRE_PROCESS_NAMESPACE();
    auto pro1 = startNamed(QStringLiteral("OvelaPro.exe"));
    auto pro2 = startNamed(QStringLiteral("OvelaPro.exe"));
    auto polvar = startNamed(QStringLiteral("Polvar Pro.exe"));
    // This one ignores SIGTERM and so forces the harder way of ending a process, which takes the
    // full wait.
    auto stubborn = startNamed(QStringLiteral("OvelaServer.exe"), {}, true);
    auto bystander = startNamed(QStringLiteral("Melko"));
    StopRequestServer service;
    ASSERT_TRUE(service.start());
    QSignalSpy accepted(dialog.get(), &QDialog::accepted);

    dialog->show();
    QElapsedTimer clickTime;
    clickTime.start();
    click("btn_ok");
    const qint64 clickMs = clickTime.elapsed();

    EXPECT_EQ(accepted.count(), 1) << "the ports are free: accepted at once";
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // Exactly one of the two copies may end, but either will do; the next line picks the one that
    // did.
    EXPECT_EQ(int(pro1->hasEnded()) + int(pro2->hasEnded()), 1);
    EXPECT_EQ((pro1->hasEnded() ? pro1 : pro2)->endSignal(), SIGTERM);
    EXPECT_TRUE(polvar->hasEnded());
    EXPECT_EQ(polvar->endSignal(), SIGTERM);
    EXPECT_TRUE(stubborn->waitForEnd(5000));
    EXPECT_EQ(stubborn->endSignal(), SIGKILL) << "SIGTERM is ignored: killed after the wait";
    // The wait for the stubborn process happens inside the click, so the click cannot take less
    // time than that wait.
    EXPECT_GE(clickMs, DialogCheckPort::kEndProcessWaitMs);
    EXPECT_FALSE(bystander->hasEnded());

    // The service lives on this thread and receives only while events are handled, which waitUntil
    // does. Waiting for the close ensures that the whole message is in before it is compared.
    ASSERT_TRUE(waitUntil([&] { return service.peerClosed; }));
    EXPECT_EQ(service.received, QByteArray(R"({"stopRunning":"N"})"));
    EXPECT_TRUE(waitForStopThreadToGo()) << "the stop-request thread ends and deletes itself";
}

TEST_F(DialogCheckPortTest, OkWithNothingToEndAndNoServiceAcceptsAtOnce)
{
    KIVRUN_REQUIRE_PROCESS_NAMESPACE();
    auto log = CapturedLog::install(LogLevel::Debug);
    QTimer::singleShot(0, dialog.get(), [this] { click("btn_ok"); });
    EXPECT_EQ(runCheck(), 1);
    // With nobody listening on the service's port, the thread still has to end by itself. Waiting
    // for it first also means that anything it logs is there before the lines are counted.
    EXPECT_TRUE(waitForStopThreadToGo());
    EXPECT_EQ(log->count(QStringLiteral("DialogCheckPort::doSendeStopRunMsg")), 1);
    EXPECT_EQ(log->count(QStringLiteral("port 51040 is ready to listen")), 1);
    EXPECT_EQ(log->count(QStringLiteral("port 51030 is ready to listen")), 1);
}

TEST_F(DialogCheckPortTest, WaitsForTheHolderAndAcceptsAtTheNextRetry)
{
    KIVRUN_REQUIRE_PROCESS_NAMESPACE();
    auto holder = startNamed(QStringLiteral("portholder"), {51030});
    QSignalSpy accepted(dialog.get(), &QDialog::accepted);
    dialog->show();
    click("btn_ok");
    // The click has already returned: the check failed, and the dialog stays open on its waiting
    // page instead of finishing.
    EXPECT_EQ(accepted.count(), 0);
    EXPECT_EQ(currentPage(), child<QWidget>(*dialog, "page_check_port"));
    EXPECT_FALSE(holder->hasEnded()) << "a program of another name stays";

    holder->kill();
    // Returns as soon as the signal comes; three intervals leave room for a slow machine, although
    // the first retry after the kill should succeed.
    ASSERT_TRUE(accepted.wait(3 * DialogCheckPort::kRetryIntervalMs));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(DialogCheckPortTest, CancelWhileWaitingRejectsAndIsNeverAcceptedLater)
{
    KIVRUN_REQUIRE_PROCESS_NAMESPACE();
    auto holder = startNamed(QStringLiteral("portholder"), {51040});
    QSignalSpy accepted(dialog.get(), &QDialog::accepted);
    // Both clicks run within one timer event, so no retry can come between them.
    QTimer::singleShot(0, dialog.get(), [this] {
        click("btn_ok");
        EXPECT_EQ(currentPage(), child<QWidget>(*dialog, "page_check_port"));
        click("btn_cancel_request");
    });
    EXPECT_EQ(runCheck(), 0);

    // Frees the port, so that a retry still running would now find it usable.
    holder->kill();
    // Longer than a retry interval: a timer left running would accept now.
    EXPECT_FALSE(accepted.wait(DialogCheckPort::kRetryIntervalMs + 500));
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

// Needs no namespace of its own, since OK is never pressed and so no process is ended. The same
// dialog is opened twice to show that a rejected one can be used again.
TEST_F(DialogCheckPortTest, CancelOnTheQuestionRejectsAndTheNextCheckStartsThere)
{
    QTimer::singleShot(0, dialog.get(), [this] { click("btn_cancel"); });
    EXPECT_EQ(runCheck(), 0);
    EXPECT_EQ(dialog->stopRequestThread(), nullptr) << "nothing was asked to stop";

    QTimer::singleShot(0, dialog.get(), [this] {
        EXPECT_EQ(currentPage(), child<QWidget>(*dialog, "page_close_sever"));
        dialog->reject();
    });
    EXPECT_EQ(runCheck(), 0);
}

TEST(DialogCheckPortForm, TextsFlagsAndPages)
{
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(":/lang/en.qm")));
    // Installed before the dialog is built, so that its texts are already looked up in English.
    // The inner block destroys the dialog before the translator is removed.
    QCoreApplication::installTranslator(&english);
    {
        DialogCheckPort dialog;
        EXPECT_EQ(child<QLabel>(dialog, "label_msg")->text(),
                  QStringLiteral("Port is in use. Please close OvelaPro receiver first"));
        EXPECT_EQ(child<QPushButton>(dialog, "btn_ok")->text(), QStringLiteral("OK"));
        EXPECT_EQ(child<QPushButton>(dialog, "btn_cancel")->text(), QStringLiteral("Cancel"));
        EXPECT_EQ(child<QLabel>(dialog, "label_request_msg")->text(),
                  QStringLiteral("Checking the ports..."));
        EXPECT_EQ(child<QPushButton>(dialog, "btn_cancel_request")->text(),
                  QStringLiteral("Cancel"));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Ovela"));
        EXPECT_EQ(dialog.layout()->objectName(), QStringLiteral("horizontalLayout"));
        EXPECT_EQ(dialog.layout()->contentsMargins(), QMargins(10, 0, 10, 0));
        EXPECT_TRUE(child<QWidget>(dialog, "page_close_sever")
                        ->styleSheet()
                        .contains(QStringLiteral("QWidget#widget_title")));
        for (const char *button : {"btn_ok", "btn_cancel", "btn_cancel_request"}) {
            EXPECT_TRUE(child<QPushButton>(dialog, button)
                            ->styleSheet()
                            .contains(QStringLiteral("background:#005EB8;")))
                << button;
        }
        EXPECT_TRUE(child<QLabel>(dialog, "label_msg")->wordWrap());
        EXPECT_EQ(child<QStackedWidget>(dialog, "stackedWidget")->currentWidget(),
                  child<QWidget>(dialog, "page_close_sever"));
        const Qt::WindowFlags flags = dialog.windowFlags();
        EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(dialog.testAttribute(Qt::WA_TranslucentBackground));
    }
    QCoreApplication::removeTranslator(&english);
}

TEST(DialogCheckPortForm, SizeAndFontsFollowTheScreen)
{
    // The sizes are exact and not simply proportional: doubling 1920x1080 gives a width of 718,
    // not 740, and a font of 31 pixels, not 32. The portrait screen and the smaller 1280x720 one
    // both get the 1920x1080 values, so the dialog does not shrink below them.
    const struct {
        int width;
        int height;
        QSize size;
        int fontPixels;
    } cases[] = {
        {1920, 1080, {370, 220}, 16}, {2560, 1440, {485, 285}, 21}, {3840, 2160, {718, 418}, 31},
        {1080, 1920, {370, 220}, 16}, {1280, 720, {370, 220}, 16},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        // Each round sets its screen first and then builds a new dialog, since the size is
        // expected right after construction.
        ScreenMetrics::setOverride(QRect(0, 0, c.width, c.height));
        DialogCheckPort dialog;
        EXPECT_EQ(dialog.size(), c.size);
        for (const char *name :
             {"label_msg", "btn_ok", "btn_cancel", "label_request_msg", "btn_cancel_request"}) {
            SCOPED_TRACE(name);
            QWidget *widget = child<QWidget>(dialog, name);
            EXPECT_EQ(widget->font().pixelSize(), c.fontPixels);
            EXPECT_EQ(widget->font().weight(), QFont::Normal);
        }
    }
    // There is no fixture here to do this, and the pretended screen would otherwise stay in force
    // for later code in the same process.
    ScreenMetrics::clearOverride();
}

} // namespace

int main(int argc, char **argv)
{
    // The arguments are handed on untouched, and the result becomes the exit code. Nothing is set
    // up here, so preparing and running the tests is left entirely to this call.
    return ProcessNamespace::runTests(argc, argv);
}
