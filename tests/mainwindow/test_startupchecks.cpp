// The main window's start-up checks and maintenance with the whole window in
// the test's own network namespace and home: the receiver-side ports held by
// another process or by ourselves, a receiver program's marker with the port
// dialog (also with the real binary), the helper processes found by their
// executable names, the virtual audio device on a private sound server, the
// neighbour table, the restart and the update check's answers.

#include "tests/mainwindow/windowfixture.h"

#include "core/settingsfiles.h"
#include "discovery/dialogloading.h"
#include "localservers/dialogcheckport.h"
#include "mainwindow/forms/dialogabout.h"
#include "receiverview/desktop_preview.h"
#include "receiverview/desktop_preview_controlbar.h"
#include "receiverview/desktop_preview_v2.h"
#include "receiverview/videopreviewserver.h"
#include "session/audioutils.h"
#include "tests/mainwindow/builtinreceiverports.h"
#include "tests/support/mouseclick.h"
#include "tests/support/pulsedaemon.h"
#include "tests/support/scriptedhttpserver.h"
#include "tests/support/testcertificate.h"
#include "tests/support/testenvironment.h"
#include "tests/support/xvfbserver.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSharedMemory>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef None
#undef Bool
#undef Status

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <netinet/in.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{

const char kHoldPortVariable[] = "KIVRUN_TEST_HOLD_PORT";

// A child process (this test program again) that listens on a port until
// its standard input closes.
class PortHolder
{
public:
    bool start(int port)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kHoldPortVariable), QString::number(port));
        m_process.setProcessEnvironment(environment);
        m_process.start(QCoreApplication::applicationFilePath(), QStringList());
        return m_process.waitForStarted(5000) && m_process.waitForReadyRead(10000) &&
               m_process.readAll().startsWith("listening");
    }
    ~PortHolder()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    QProcess m_process;
};

// A copy (not a link: the kernel's exe link resolves links) of a small
// program under the given name, running until the test ends.
class NamedProcess
{
public:
    bool start(const QString &name)
    {
        const QString folder = TestEnvironment::privateRoot() + QStringLiteral("/bin");
        QDir().mkpath(folder);
        const QString path = folder + QLatin1Char('/') + name;
        if (!QFile::exists(path) && !QFile::copy(QStringLiteral("/bin/sleep"), path)) {
            return false;
        }
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_process.start(path, {QStringLiteral("120")});
        return m_process.waitForStarted(5000);
    }
    ~NamedProcess()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
};

const QString kMarker = QStringLiteral("com.ovela.server.pc");

// The receiver program's marker, made as that program makes it. Its system
// key comes from its key file's inode cut to 16 bits, so a segment that a
// killed process left behind under another, since deleted file may hold the
// same key: the marker cannot be made, and a window made later would take
// that segment for the receiver program and wait in the port dialog. The
// key file is then set aside, which keeps its inode from the next file, and
// the marker is made under a new one.
class ReceiverMarker
{
public:
    ReceiverMarker() : m_memory(kMarker) {}
    ~ReceiverMarker()
    {
        detach();
        for (const QString &file : qAsConst(m_setAside)) {
            QFile::remove(file);
        }
    }
    bool create()
    {
        for (int attempt = 0; attempt < 8; ++attempt) {
            if (m_memory.create(1)) {
                return true;
            }
            if (m_memory.error() != QSharedMemory::AlreadyExists) {
                return false;
            }
            const QString aside = m_memory.nativeKey() + QStringLiteral(".taken%1").arg(attempt);
            if (!QFile::rename(m_memory.nativeKey(), aside)) {
                return false;
            }
            m_setAside << aside;
        }
        return false;
    }
    void detach() { m_memory.detach(); }
    QString errorString() const { return m_memory.errorString(); }

private:
    QSharedMemory m_memory;
    QStringList m_setAside;
};

class StartupChecksTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        giveBackBuiltInReceiverPorts();
        WindowFixture::SetUp();
    }
    void TearDown() override
    {
        // Its answers may reach into the case's own locals, gone by now.
        m_answerer.stop();
        m_answerer.disconnect();
        giveBackBuiltInReceiverPorts();
        OvelaClientMain::setRestartProgram(QString());
        OvelaClientMain::setNeighbourTablePath(QString());
        OvelaClientMain::setRemoteHelperFolder(QString());
        OvelaClientMain::setElevationProgram(QString());
        OvelaClientMain::setQuitRequest(nullptr);
        WindowFixture::TearDown();
    }
    // Answers the port dialog, once it shows, with one of its buttons.
    void answerPortDialog(const char *button)
    {
        const QString name = QString::fromLatin1(button);
        m_answerer.setInterval(20);
        QObject::connect(&m_answerer, &QTimer::timeout, [this, name] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<DialogCheckPort *>(widget);
                if (dialog && dialog->isVisible()) {
                    clickWithMouse(dialog->findChild<QPushButton *>(name));
                    m_answerer.stop();
                    return;
                }
            }
        });
        m_answerer.start();
    }

    // Presses OK on the port dialog's question once it shows, and runs
    // `programEnds` once the dialog waits for the ports.
    void confirmPortDialog(std::function<void()> programEnds)
    {
        m_answerer.setInterval(20);
        QObject::connect(&m_answerer, &QTimer::timeout, [this, programEnds] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<DialogCheckPort *>(widget);
                if (!dialog || !dialog->isVisible()) {
                    continue;
                }
                auto *pages = dialog->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
                auto *waiting = dialog->findChild<QWidget *>(QStringLiteral("page_check_port"));
                if (pages->currentWidget() != waiting) {
                    clickWithMouse(dialog->findChild<QPushButton *>(QStringLiteral("btn_ok")));
                } else {
                    m_answerer.stop();
                    programEnds();
                }
                return;
            }
        });
        m_answerer.start();
    }

    // A receiver with the newer mirror view, connected through the typed
    // address, that lets the TV mirror run without asking.
    void connectMirrorReceiver()
    {
        FakeReceiver::Options options;
        options.previewV2 = true;
        ASSERT_TRUE(startReceiver(options));
        ASSERT_TRUE(connectTyped());
        receiver.moderator().pushLine(R"({"mirrorMode":2})");
        ASSERT_TRUE(waitUntil(
            [this] { return window->receiverState().mirrorMode == MirrorMode::ViewOnly; }));
    }

    QTimer m_answerer;
};

} // namespace

namespace
{

struct PortCase {
    const char *name;
    int port;
    bool child;
    bool conflict;
    const char *logged;
};

class PortsTest : public StartupChecksTest, public ::testing::WithParamInterface<PortCase>
{
};

} // namespace

// Only another process's listener on 51040 or 51030 is a conflict; 8121 is
// only logged; our own listener counts as free.
TEST_P(PortsTest, AnotherProcessOn51040Or51030IsAConflict)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const PortCase &c = GetParam();
    std::unique_ptr<PortHolder> holder;
    QTcpServer own;
    if (c.child) {
        holder = std::make_unique<PortHolder>();
        ASSERT_TRUE(holder->start(c.port));
    } else {
        ASSERT_TRUE(own.listen(QHostAddress::LocalHost, quint16(c.port)));
    }
    build();
    EXPECT_EQ(window->portConflict(), c.conflict);
    EXPECT_EQ(log->count(QString::fromLatin1(c.logged), LogLevel::Debug), 1)
        << log->matching(QStringLiteral("port_51040")).join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    StartupChecks, PortsTest,
    ::testing::Values(PortCase{"child on 51040", 51040, true, true, "port_51040: false"},
                      PortCase{"child on 51030", 51030, true, true, "port_51030: false"},
                      PortCase{"child on 8121", 8121, true, false, "port_8121: false"},
                      PortCase{"ours on 51040", 51040, false, false, "port_51040: true"}));

// A receiver program's marker opens the port dialog: Cancel keeps the
// conflict and ends the client; OK with free ports clears it.
TEST_F(StartupChecksTest, MarkerAndCancelEndTheClient)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ReceiverMarker marker;
    ASSERT_TRUE(marker.create()) << marker.errorString().toStdString();
    PortHolder holder;
    ASSERT_TRUE(holder.start(51030));
    // The client asks the application to quit a moment later. This process
    // goes on with more cases, and Qt would end every event loop they start
    // (the port dialog's among them) at once while a real request stood:
    // the request is recorded instead.
    QList<int> quitRequests;
    OvelaClientMain::setQuitRequest([&quitRequests](int code) { quitRequests << code; });
    answerPortDialog("btn_cancel");
    build();
    EXPECT_TRUE(window->portConflict());
    EXPECT_EQ(log->count(QStringLiteral("the OvelaServer is Running ,exit")), 1);
    EXPECT_TRUE(waitUntil([&] { return !quitRequests.isEmpty(); }));
    EXPECT_EQ(quitRequests, QList<int>{0});
}

// Another local user makes the marker's lock semaphore first (its key file
// has a fixed name in the temporary folder), holds it at zero and takes it
// back whenever it is set free: looking for the marker never waits on it.
// There is no marker: no port dialog, and the window comes up.
TEST_F(StartupChecksTest, AMarkerLockHeldByAnotherProgramHoldsNoStart)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    QString name = QStringLiteral("qipc_systemsem_");
    for (const QChar c : kMarker) {
        if (c.isLetter()) {
            name += c;
        }
    }
    name += QString::fromLatin1(
        QCryptographicHash::hash(kMarker.toUtf8(), QCryptographicHash::Sha1).toHex());
    const QByteArray keyFile = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + name);
    const int fd = ::open(keyFile.constData(), O_CREAT | O_EXCL | O_WRONLY, 0644);
    ASSERT_GE(fd, 0) << keyFile.constData();
    ::close(fd);
    const int semaphore =
        ::semget(::ftok(keyFile.constData(), 'Q'), 1, IPC_CREAT | IPC_EXCL | 0666);
    ASSERT_GE(semaphore, 0);
    ASSERT_EQ(::semctl(semaphore, 0, SETVAL, 0), 0);
    std::thread taker([semaphore] {
        sembuf take{0, -1, 0};
        while (::semop(semaphore, &take, 1) == 0 || errno == EINTR) {
        }
    });

    build();
    EXPECT_EQ(log->count(QStringLiteral("the OvelaServer is Running ,exit")), 0);
    EXPECT_FALSE(window->portConflict());

    ::semctl(semaphore, 0, IPC_RMID);
    taker.join();
    ::unlink(keyFile.constData());
}

TEST_F(StartupChecksTest, MarkerAndFreePortsClearTheConflict)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ReceiverMarker marker;
    ASSERT_TRUE(marker.create()) << marker.errorString().toStdString();
    answerPortDialog("btn_ok");
    build();
    EXPECT_FALSE(window->portConflict());
    EXPECT_EQ(log->count(QStringLiteral("the OvelaServer is Running ,exit")), 0);
}

// The receiver program held 51040 and 51030 while the window (and with its
// form the built-in receiver) came up; the port dialog's OK waits until they
// are free. Then the built-in receiver listens there: the connected receiver
// opens the TV mirror and reaches the session and stream servers.
TEST_F(StartupChecksTest, PortsFreedByThePortCheckGoToTheBuiltInReceiver)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ReceiverMarker marker;
    ASSERT_TRUE(marker.create()) << marker.errorString().toStdString();
    auto sessionHolder = std::make_unique<PortHolder>();
    auto streamHolder = std::make_unique<PortHolder>();
    ASSERT_TRUE(sessionHolder->start(DialogCheckPort::kSessionControlPort));
    ASSERT_TRUE(streamHolder->start(DialogCheckPort::kVideoPort));
    // Where an earlier case of this process made the built-in receiver, the
    // form finds it made; it tries the held ports here as a new one would.
    if (VideoPreviewServer *hub = VideoPreviewServer::existing()) {
        hub->startService();
    }
    // OK on the question page, and once the dialog waits for the ports the
    // receiver program ends.
    confirmPortDialog([&] {
        sessionHolder.reset();
        streamHolder.reset();
        marker.detach();
    });
    build();
    EXPECT_FALSE(window->portConflict());
    EXPECT_EQ(log->count(QStringLiteral("the OvelaServer is Running ,exit")), 0);
    // Tried before the check, taken after it.
    const QStringList starts = log->matching(QStringLiteral("DadOzer start"));
    ASSERT_EQ(starts.size(), 2) << starts.join('\n').toStdString();
    EXPECT_TRUE(starts.at(0).contains(QLatin1String("DadOzer start failed.")));
    EXPECT_TRUE(starts.at(1).contains(QLatin1String("DadOzer start success.")));

    ASSERT_NO_FATAL_FAILURE(connectMirrorReceiver());
    QTest::mouseClick(form().widget_17, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return page() == form().page_mirror_preview; }));
    ASSERT_TRUE(waitUntil(
        [] { return VideoPreviewServer::existing()->host() == QLatin1String(kReceiverIp); }));

    // The receiver's session request and its stream connection.
    QTcpSocket session;
    ASSERT_TRUE(session.bind(receiver.address()));
    session.connectToHost(receiver.address(), DialogCheckPort::kSessionControlPort);
    ASSERT_TRUE(session.waitForConnected(5000)) << session.errorString().toStdString();
    session.write("OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n\r\n");
    QByteArray reply;
    EXPECT_TRUE(waitUntil([&] {
        session.waitForReadyRead(50);
        reply += session.readAll();
        return reply.contains("\r\n\r\n");
    }));
    EXPECT_TRUE(reply.startsWith("RTSP/1.0 200 OK\r\n")) << reply.toStdString();
    EXPECT_TRUE(reply.contains("CSeq: 1\r\n")) << reply.toStdString();
    QTcpSocket stream;
    ASSERT_TRUE(stream.bind(receiver.address()));
    stream.connectToHost(receiver.address(), DialogCheckPort::kVideoPort);
    EXPECT_TRUE(stream.waitForConnected(5000)) << stream.errorString().toStdString();
}

// The receiver program held 51030 while the window came up but showed no
// marker, so the conflict stayed. At the TV mirror's request the program
// runs, the port check frees the ports and the views are made anew: the
// ones made while the ports were taken are gone, and the new mirror view, a
// window of its own, is steered as the form's was. Its own Stop brings the
// window back to the connected page.
TEST_F(StartupChecksTest, ViewsMadeAfterThePortCheckStopWithTheirOwnControls)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    auto holder = std::make_unique<PortHolder>();
    ASSERT_TRUE(holder->start(DialogCheckPort::kVideoPort));
    build();
    window->show();
    ASSERT_TRUE(window->portConflict());
    QPointer<desktop_preview> formerStill = window->stillView();
    ASSERT_TRUE(formerStill);
    ASSERT_EQ(window->mirrorView(), form().widget_view_video);

    ASSERT_NO_FATAL_FAILURE(connectMirrorReceiver());

    // The receiver program comes up; OK on the port dialog's question, and
    // once it waits for the ports the program ends.
    ReceiverMarker marker;
    ASSERT_TRUE(marker.create()) << marker.errorString().toStdString();
    confirmPortDialog([&] {
        holder.reset();
        marker.detach();
    });
    ASSERT_TRUE(clickWithMouse(form().widget_17));
    ASSERT_TRUE(waitUntil([this] { return page() == form().page_mirror_preview; }));
    EXPECT_FALSE(window->portConflict());
    desktop_preview_v2 *view = window->mirrorView();
    ASSERT_NE(view, form().widget_view_video);
    EXPECT_EQ(window->previewControl(), static_cast<desktop_preview_control *>(view));
    EXPECT_FALSE(view->isEmbedded());
    // Outside an event loop a deferred delete waits to be sent.
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return formerStill.isNull();
    }));
    EXPECT_NE(window->stillView(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return view->isVisible(); }));

    // A press on the view shows its control bar, whose Stop ends the mirror.
    ASSERT_TRUE(clickWithMouse(view));
    ASSERT_TRUE(waitUntil([&] { return view->controlBar()->isVisible(); }));
    ASSERT_TRUE(
        clickWithMouse(view->controlBar()->findChild<QPushButton *>(QStringLiteral("btn_stop"))));
    EXPECT_TRUE(waitUntil([this] { return page() == form().page_connected; }));
    EXPECT_FALSE(window->tvMirrorTimer().isActive());
    EXPECT_FALSE(view->isPreviewing());
}

namespace
{

// The viewable top-level X window of process `pid` whose name is `title`, or 0.
Window findWindowNamed(Display *display, const char *title, qint64 pid)
{
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const auto ownedBy = [&](Window window) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char *data = nullptr;
        bool owned = false;
        if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &after, &data) == Success &&
            data) {
            owned = items == 1 && format == 32 && qint64(*reinterpret_cast<long *>(data)) == pid;
            XFree(data);
        }
        return owned;
    };
    Window root = DefaultRootWindow(display);
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, root, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes{};
            char *name = nullptr;
            if (XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable && XFetchName(display, children[i], &name) &&
                name) {
                if (qstrcmp(name, title) == 0 && ownedBy(children[i])) {
                    found = children[i];
                }
                XFree(name);
            }
        }
        XFree(children);
    }
    return found;
}

void closeWindow(Display *display, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

} // namespace

// The real program with the marker made and 51040 held: closing its port
// dialog ends it with status 0.
TEST_F(StartupChecksTest, RealBinaryEndsWhenThePortDialogIsClosed)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    // A private X server: the program changes the screen's configuration
    // (its virtual monitor), which must not disturb other tests' screens.
    XvfbServer xvfb;
    ASSERT_TRUE(xvfb.start(1920, 1080));
    const QString xDisplay = xvfb.display();
    ReceiverMarker marker;
    ASSERT_TRUE(marker.create()) << marker.errorString().toStdString();
    PortHolder holder;
    ASSERT_TRUE(holder.start(51040));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), xDisplay);
    environment.remove(QStringLiteral("KIVRUN_TEST_DISPLAY"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(KIVRUN_BINARY), QStringList());
    ASSERT_TRUE(program.waitForStarted(5000));

    Display *display = XOpenDisplay(xDisplay.toLocal8Bit().constData());
    ASSERT_NE(display, nullptr);
    Window dialog = 0;
    EXPECT_TRUE(waitUntil([&] {
        dialog = findWindowNamed(display, "Ovela", program.processId());
        return dialog != 0 || program.state() == QProcess::NotRunning;
    }));
    ASSERT_NE(dialog, Window(0));
    closeWindow(display, dialog);
    XCloseDisplay(display);

    const bool ended = program.waitForFinished(20000);
    if (!ended) {
        program.kill();
        program.waitForFinished(5000);
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    QFile logFile(getAppDataPath() + QStringLiteral("/Kivrun.txt"));
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QByteArray text = logFile.readAll();
    EXPECT_TRUE(text.contains("port_51040: false"));
    EXPECT_TRUE(text.contains("the OvelaServer is Running ,exit"));
}

// Helpers are found by their executable's base name, never by a prefix; with
// one of the two missing the helper script is tried and its absence logged.
TEST_F(StartupChecksTest, HelperProcessesAndTheRepairScript)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    // A folder of the case's own: the script it writes below is gone when
    // the case runs again.
    QTemporaryDir helpers(TestEnvironment::privateRoot() + QStringLiteral("/helpers-XXXXXX"));
    ASSERT_TRUE(helpers.isValid());
    const QString emptyFolder = helpers.path();
    OvelaClientMain::setRemoteHelperFolder(emptyFolder);
    build();

    NamedProcess desktopHelper;
    ASSERT_TRUE(desktopHelper.start(QStringLiteral("VDesktop.exe")));
    EXPECT_TRUE(OvelaClientMain::isOtherInstanceRunning(QStringLiteral("VDesktop.exe")));
    EXPECT_FALSE(OvelaClientMain::isOtherInstanceRunning(QStringLiteral("VDesktop.ex")));
    EXPECT_FALSE(OvelaClientMain::isOtherInstanceRunning(QStringLiteral("vdesktop.exe")));

    log->clear();
    window->slotRepairTouch();
    EXPECT_EQ(log->count(QStringLiteral("start run remote service")), 1);
    EXPECT_EQ(log->count(QStringLiteral("Failed to run remote helper: \"no helper script at ")), 1)
        << log->lines().join('\n').toStdString();

    // A script that someone else could rewrite never runs with raised rights.
    const QString script = emptyFolder + QStringLiteral("/OvelaRemoteHelper.bat");
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    OvelaClientMain::setElevationProgram(QStringLiteral("/bin/true"));
    ASSERT_EQ(::chmod(QFile::encodeName(script).constData(), 0666), 0);
    log->clear();
    window->slotRepairTouch();
    const char *refusal = geteuid() == 0 ? "writable by others" : "not owned by root";
    EXPECT_EQ(log->count(QStringLiteral("Failed to run remote helper: \"") + refusal), 1);
    if (geteuid() == 0) {
        ASSERT_EQ(::chmod(QFile::encodeName(script).constData(), 0644), 0);
        log->clear();
        window->slotRepairTouch();
        EXPECT_EQ(log->count(QStringLiteral("success to run remote helper")), 1);
    }

    NamedProcess remoteService;
    ASSERT_TRUE(remoteService.start(QStringLiteral("VSystemRemoteService.exe")));
    log->clear();
    window->slotRepairTouch();
    EXPECT_EQ(log->count(QStringLiteral("remote service check run")), 1);
    EXPECT_EQ(log->count(QStringLiteral("start run remote service")), 0);
}

// With the private sound server: an install while another runs only logs;
// enableVirtualSound loads the device and flips the setting; the next
// install finds the device ready.
TEST_F(StartupChecksTest, VirtualAudioInstallsOnceOnThePrivateSoundServer)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    PulseDaemon pulse;
    ASSERT_TRUE(pulse.start({{QStringLiteral("plain"), QStringLiteral("Plain"), 2}}));
    AudioUtils *audio = AudioUtils::instance();
    audio->setPollIntervalMs(50);
    build();
    ASSERT_TRUE(waitUntil([audio] { return !audio->isBusy(); }));
    ASSERT_FALSE(AudioUtils::hasVirtualAudioDevice());

    // A wait for a device that does not come keeps the helper busy a while.
    audio->startDeaultAudio();
    ASSERT_TRUE(audio->isBusy());
    log->clear();
    EXPECT_FALSE(window->installVirtualAudioDriver());
    EXPECT_EQ(log->count(QStringLiteral("Install virtual audio  driver is doing,wait and return")),
              1);
    EXPECT_FALSE(AudioUtils::hasVirtualAudioDevice());
    ASSERT_TRUE(waitUntil([audio] { return !audio->isBusy(); }));

    const int before = isVirtualAudioEnabled();
    window->enableVirtualSound();
    EXPECT_TRUE(AudioUtils::hasVirtualAudioDevice());
    EXPECT_EQ(isVirtualAudioEnabled(), before == 0 ? 1 : 0);
    EXPECT_EQ(log->count(QStringLiteral("Install virtual audio  driver...")), 1);
    ASSERT_TRUE(waitUntil([audio] { return !audio->isBusy(); }));

    log->clear();
    EXPECT_FALSE(window->installVirtualAudioDriver());
    EXPECT_EQ(log->count(QStringLiteral("Virtual audio driver ready.")), 1);
}

// Hardware addresses match in either letter case and with ":" or "-";
// incomplete entries and empty or unknown addresses give nothing.
TEST(StartupChecksArp, NeighbourTableLookup)
{
    const QString path = TestEnvironment::privateRoot() + QStringLiteral("/arp");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("IP address       HW type     Flags       HW address            Mask     Device\n"
               "127.0.0.7        0x1         0x2         aa:bb:cc:dd:ee:0f     *        lo\n"
               "127.0.0.8        0x1         0x0         00:00:00:00:00:00     *        lo\n"
               "127.0.0.9        0x1         0x0         11:22:33:44:55:66     *        lo\n");
    file.close();
    OvelaClientMain::setNeighbourTablePath(path);
    struct Case {
        const char *mac;
        const char *address;
    };
    const Case cases[] = {
        {"AA:BB:CC:DD:EE:0F", "127.0.0.7"},
        {"aa-bb-cc-dd-ee-0f", "127.0.0.7"},
        {" AA-BB-CC-DD-EE-0F ", "127.0.0.7"},
        {"11:22:33:44:55:66", ""},
        {"", ""},
        {"AA:BB:CC:DD:EE:00", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(OvelaClientMain::findIpByMac(QString::fromLatin1(c.mac)),
                  QString::fromLatin1(c.address))
            << c.mac;
    }
    OvelaClientMain::setNeighbourTablePath(QString());
}

// A restart that cannot start the new copy keeps this one running.
TEST_F(StartupChecksTest, FailedRestartKeepsRunning)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    build();
    OvelaClientMain::setRestartProgram(TestEnvironment::privateRoot() + QStringLiteral("/none"));
    log->clear();
    window->restartApplication();
    EXPECT_EQ(log->count(QStringLiteral("Restarting application..."), LogLevel::Info), 1);
    EXPECT_EQ(log->count(QStringLiteral("\"--restart\""), LogLevel::Debug), 1);
    EXPECT_EQ(log->count(QStringLiteral("Failed to start new process"), LogLevel::Error), 1);
    EXPECT_EQ(log->count(QStringLiteral("New process started")), 0);
}

namespace
{

class UpdateCheckTest : public StartupChecksTest
{
protected:
    // Shown, or due to show once the check has lasted long enough to be seen.
    QString loadingShown()
    {
        DialogLoading *loading = window->loadingDialog();
        return loading && loading->isShownOrDue() ? QStringLiteral("shown") : QString();
    }
    static DialogAbout *aboutBox()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *about = qobject_cast<DialogAbout *>(widget)) {
                return about;
            }
        }
        return nullptr;
    }
};

} // namespace

// Without an https endpoint nothing is sent (a plain one would let anyone on
// the path name the package and its digest), the updater says so once and
// the user hears of a network error.
TEST_F(UpdateCheckTest, NoHttpsEndpointSendsNothing)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ScriptedHttpServer plain;
    ASSERT_TRUE(plain.listenOn("127.0.0.5"));
    plain.setHandler([](const ScriptedRequest &) {
        ScriptedReply reply;
        reply.body = R"({"code":1})";
        return reply;
    });
    build();
    const struct {
        QString endpoint;
        const char *line;
        LogLevel level;
    } cases[] = {
        {QString(), "update check: no https update address set", LogLevel::Info},
        {QStringLiteral("ftp://x"), "update check: the update address is not https",
         LogLevel::Warn},
        {plain.url(QStringLiteral("/app_update.php")),
         "update check: the update address is not https", LogLevel::Warn},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.endpoint));
        SettingsFiles::writeSetting(QStringLiteral("update_endpoint"), c.endpoint);
        log->clear();
        window->checkUpdateEvent();
        EXPECT_TRUE(waitUntil([this] {
            return shownMessage() == QStringLiteral("The current update is network error!");
        }));
        EXPECT_EQ(log->count(QLatin1String(c.line), c.level), 1);
        // (The process's sound connection, made by an earlier case's window,
        // may report its private server gone meanwhile: not the updater's.)
        EXPECT_EQ(log->count(QString(), LogLevel::Info) + log->count(QString(), LogLevel::Warn) -
                      log->count(QStringLiteral("PulseAudio connect failed"), LogLevel::Warn),
                  1)
            << log->lines().join('\n').toStdString();
        EXPECT_TRUE(loadingShown().isEmpty());
        window->messageDialog()->hide();
    }
    EXPECT_TRUE(plain.requests().isEmpty());
}

// An https endpoint gets the key and version code; the three answers: the
// latest version, a failure, and a new version that hides the about box.
TEST_F(UpdateCheckTest, HttpsEndpointAndItsAnswers)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const TestCertificate certificate = makeTestCertificate(QStringLiteral("127.0.0.5"));
    ASSERT_FALSE(certificate.isNull());
    trustOnly(certificate.certificate);
    ScriptedHttpServer server;
    ASSERT_TRUE(server.listenTlsOn("127.0.0.5", certificate.certificate, certificate.key));
    const QString endpoint = server.url(QStringLiteral("/app_update.php"));
    SettingsFiles::writeSetting(QStringLiteral("update_endpoint"), endpoint);
    SettingsFiles::writeSetting(QStringLiteral("update_app_key"),
                                QStringLiteral("0123456789abcdef0123456789abcdef"));
    QByteArray answer;
    int status = 200;
    server.setHandler([&](const ScriptedRequest &) {
        ScriptedReply reply;
        reply.status = status;
        reply.body = answer;
        return reply;
    });
    build();

    answer = R"({"code":1})";
    window->checkUpdateEvent();
    EXPECT_EQ(loadingShown(), QStringLiteral("shown"));
    EXPECT_TRUE(waitUntil([this] {
        return shownMessage() == QStringLiteral("The current version is the latest version");
    }));
    EXPECT_TRUE(loadingShown().isEmpty());
    ASSERT_EQ(server.requests().size(), 1);
    const ScriptedRequest request = server.requests().first();
    EXPECT_EQ(request.method, QByteArray("POST"));
    EXPECT_EQ(request.target, QByteArray("/app_update.php"));
    EXPECT_TRUE(
        request.body.startsWith("app_key=0123456789abcdef0123456789abcdef&version_code=121"))
        << request.body.toStdString();
    for (const QString &line :
         {QStringLiteral("APP_NAME:Kivrun"), QStringLiteral("APP_UPDATE_URL:") + endpoint,
          QStringLiteral("VERSION_NUMBER:121"), QStringLiteral("VERSION_NAME:4.6.1027")}) {
        EXPECT_EQ(log->count(line), 1) << line.toStdString();
    }
    EXPECT_EQ(log->count(QStringLiteral("0123456789abcdef0123456789abcdef")), 0);
    window->messageDialog()->hide();

    status = 500;
    answer = "no";
    window->checkUpdateEvent();
    EXPECT_TRUE(waitUntil([this] {
        return shownMessage() == QStringLiteral("The current update is network error!");
    }));
    EXPECT_TRUE(loadingShown().isEmpty());
    window->messageDialog()->hide();

    status = 200;
    answer = R"({"code":0,"needUpdate":true,"versionCode":"122",)"
             R"("packageUrl":"https://127.0.0.5/p.deb","md5Code":"x"})";
    window->show();
    window->showAboutDialog();
    ASSERT_NE(aboutBox(), nullptr);
    EXPECT_TRUE(aboutBox()->isVisible());
    window->checkUpdateEvent();
    EXPECT_TRUE(waitUntil([] { return !aboutBox()->isVisible(); }));
    EXPECT_TRUE(loadingShown().isEmpty());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(server.requests().size(), 3);
}

namespace
{

// The child side of PortHolder: listens, says so, waits for its input to end.
int holdPort(int port)
{
    const int descriptor = socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
        listen(descriptor, 4) != 0) {
        std::puts("failed");
        return 1;
    }
    std::puts("listening");
    std::fflush(stdout);
    char buffer[64];
    while (read(STDIN_FILENO, buffer, sizeof(buffer)) > 0) {
    }
    close(descriptor);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (const char *port = std::getenv(kHoldPortVariable)) {
        return holdPort(std::atoi(port));
    }
    // The receiver program's marker is system-wide shared memory keyed by a
    // file in the temporary folder: a folder of this run's own keeps the
    // markers these tests make away from the windows of other tests.
    char folder[] = "/tmp/kivrun-startupchecks-XXXXXX";
    if (!mkdtemp(folder)) {
        return 1;
    }
    setenv("TMPDIR", folder, 1);
    const int status = NetNamespace::runTests(argc, argv);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}
