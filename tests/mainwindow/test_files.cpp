// File sharing with the whole window against the fake receiver: the MIME
// table, the subnet and permission rules of state 39, the file server's port
// search and what it serves, the announcement on the text channel, and the
// answer to a file that the receiver offers (state 40).

#include "tests/mainwindow/windowfixture.h"
#include "tests/support/mouseclick.h"

#include "connection/messenger.h"
#include "connection/protocolconstants.h"
#include "platform/hardinfomanager.h"
#include "settings/update/downloadmanager.h"
#include "settings/update/partialdownload.h"
#include "tests/support/scriptedhttpserver.h"
#include "uikit/dialogsavefile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QJsonObject>
#include <QMutex>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace
{

TEST(MimeTable, LooksTheSuffixUpInAnyCase)
{
    const struct {
        const char *suffix;
        const char *type;
    } cases[] = {
        {"PDF", "application/pdf"},
        {"c", "text/plain"},
        {"ts", "video/mp2ts"},
        {"z", "application/x-compress"},
        {"Mkv", "video/*"},
        {"3gpp2", "video/3gpp2"},
        {"xyz", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(OvelaClientMain::mimeTypeForSuffix(QString::fromLatin1(c.suffix)),
                  QString::fromLatin1(c.type))
            << c.suffix;
    }
}

class FileSharingTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        usePcAddress(QStringLiteral("127.0.0.77"));
    }
    void TearDown() override
    {
        if (window) {
            raise(LayoutStatus::STATUS_DISCONNECTED);
        }
        HardInfoManager::resetAdapterTableSource();
        WindowFixture::TearDown();
    }
    static void usePcAddress(const QString &address)
    {
        AdapterRecord wired;
        wired.name = QStringLiteral("en0");
        wired.description = QStringLiteral("en0 (e1000e)");
        wired.type = 6;
        wired.address = address;
        wired.gateway = QStringLiteral("127.0.0.1");
        HardInfoManager::setAdapterTableSource(
            [=] { return std::optional<AdapterTable>(AdapterTable{wired}); });
    }
    // Connected, casting freely allowed, the text channel recording when
    // each request arrived, and the chooser answering `chosen`.
    bool connectForFiles(const QString &chosen)
    {
        if (!startReceiver()) {
            return false;
        }
        receiver.textChannel().setLineCount("Openfile", 1);
        receiver.textChannel().setHandler([this](const FakeTextRequest &request) {
            QMutexLocker lock(&m_mutex);
            m_arrivals.append({request.command, m_clock.elapsed()});
            return std::optional<FakeReply>();
        });
        m_clock.start();
        build();
        window->show(); // its buttons are pressed where a person sees them
        if (!connectTyped()) {
            return false;
        }
        window->dealCMD(short(CmdCastMode), short(1));
        window->setFileChooser([this, chosen](const QString &, const QString &folder,
                                              const QString &filter,
                                              const std::function<void(const QString &)> &answer) {
            chooserFolders << folder;
            chooserFilters << filter;
            answer(chosen);
        });
        return true;
    }
    // When each command arrived, in ms since the receiver started; -1 if not.
    qint64 arrival(const QByteArray &command)
    {
        QMutexLocker lock(&m_mutex);
        for (const auto &entry : m_arrivals) {
            if (entry.first == command) {
                return entry.second;
            }
        }
        return -1;
    }
    QByteArray rawOf(const QByteArray &command)
    {
        for (const FakeTextRequest &request : receiver.textChannel().requests()) {
            if (request.command == command) {
                return request.raw;
            }
        }
        return QByteArray();
    }
    // A file below a folder with a blank and non-Latin letters.
    QString makeFile(const QString &name, const QByteArray &content)
    {
        const QString folder = QDir::homePath() + QStringLiteral("/my files \u00e4\u6587");
        QDir().mkpath(folder);
        const QString path = folder + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    // One GET to the file server from `from`, the whole reply.
    static QByteArray fetch(const char *from, int port, const QByteArray &target)
    {
        QTcpSocket socket;
        socket.bind(QHostAddress(QString::fromLatin1(from)));
        socket.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), quint16(port));
        if (!socket.waitForConnected(3000)) {
            return QByteArray();
        }
        socket.write("GET " + target + " HTTP/1.0\r\n\r\n");
        QByteArray reply;
        QElapsedTimer timer;
        timer.start();
        while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 5000) {
            if (socket.waitForReadyRead(200)) {
                reply += socket.readAll();
            }
        }
        return reply + socket.readAll();
    }
    // The window's event loop runs meanwhile: it writes the lines.
    bool moderatorGot(const QString &key, int value)
    {
        return waitUntil([&] {
            for (const QJsonObject &object : receiver.moderator().objects()) {
                if (object.value(key).toInt(-1) == value) {
                    return true;
                }
            }
            return false;
        });
    }

    QStringList chooserFolders;
    QStringList chooserFilters;
    QMutex m_mutex;
    QList<QPair<QByteArray, qint64>> m_arrivals;
    QElapsedTimer m_clock;
};

// Port 8989 held by another program: the server takes 8990 and announces it;
// auth first, then at least 200 ms later the path, every byte but the
// unreserved ones encoded; only the receiver may fetch the file, and only
// while it is connected.
TEST_F(FileSharingTest, AnnouncesTheFileAfterAuthAndServesItToTheReceiverOnly)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 8989));
    const QString path = makeFile(QStringLiteral("notes v1.C"), QByteArrayLiteral("hello file"));
    ASSERT_TRUE(connectForFiles(path));

    ASSERT_TRUE(clickWithMouse(form().btn_upload));
    ASSERT_TRUE(waitUntil([this] { return arrival("Openfile") >= 0; }));
    EXPECT_EQ(window->fileServerPort(), 8990);
    EXPECT_EQ(chooserFolders,
              QStringList{QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)});
    EXPECT_TRUE(chooserFilters.at(0).contains(QLatin1String("*.pptx  *.jpg")));
    ASSERT_GE(arrival("auth"), 0);
    // The fake stamps arrivals in whole milliseconds when its thread reads
    // them, so the sender's 200 ms pause may show a millisecond or two short.
    EXPECT_GE(arrival("Openfile") - arrival("auth"), 195);

    EXPECT_EQ(rawOf("auth"), QByteArray("auth\r\n") +
                                 ProtocolConstants::authAccountWord().toUtf8() +
                                 " 8990 Ovela \r\n\r\n");
    const QByteArray encoded = "%2F" + QDir::homePath().mid(1).toUtf8().replace('/', "%2F") +
                               "%2Fmy%20files%20%C3%A4%E6%96%87%2Fnotes%20v1.C";
    EXPECT_EQ(rawOf("Openfile"), "Openfile\r\nOpen /" + encoded + " text/plain \r\n");
    EXPECT_EQ(window->sharedFilePath(), path);
    EXPECT_EQ(log->count(ProtocolConstants::authAccountWord() + QStringLiteral(" 8990")), 0);
    EXPECT_EQ(log->count(QStringLiteral("send auth "), LogLevel::Debug), 1);

    const QByteArray target = "/" + encoded;
    const QByteArray served = fetch("127.0.0.2", 8990, target);
    EXPECT_TRUE(served.startsWith("HTTP/1.1 200")) << served.left(80).constData();
    EXPECT_TRUE(served.endsWith("hello file"));
    EXPECT_FALSE(fetch("127.0.0.1", 8990, target).contains("hello file"));

    raise(LayoutStatus::STATUS_DISCONNECTED);
    EXPECT_TRUE(window->sharedFilePath().isEmpty());
    EXPECT_FALSE(fetch("127.0.0.2", 8990, target).contains("hello file"));
}

// Every port from the start to 65535 refused: the search ends, one Error
// line, nothing is announced.
TEST_F(FileSharingTest, PortSearchEndsAtTheLastPort)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    QTcpServer first;
    QTcpServer last;
    ASSERT_TRUE(first.listen(QHostAddress::Any, 65534));
    ASSERT_TRUE(last.listen(QHostAddress::Any, 65535));
    ASSERT_TRUE(connectForFiles(makeFile(QStringLiteral("a.txt"), QByteArrayLiteral("x"))));
    window->setFileServerPort(65534);
    raise(LayoutStatus::STATUS_SHARE_FILE);
    EXPECT_FALSE(window->hasFileServer());
    EXPECT_TRUE(chooserFolders.isEmpty());
    EXPECT_EQ(log->count(QStringLiteral("file server found no free port"), LogLevel::Error), 1);
    EXPECT_EQ(arrival("auth"), -1);
}

// The same-network test on the first three parts of the address, and the
// moderator's castMode rules.
TEST_F(FileSharingTest, SubnetAndCastModeDecideWhetherTheChooserOpens)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_TRUE(connectForFiles(QString()));
    struct Case {
        const char *name;
        const char *pcAddress;
        short castMode;
        short safeMode;
        const char *message; // nullptr: none
        bool chooser;
        bool requested;
    } cases[] = {
        {"other subnet", "127.0.20.5", 1, 0,
         "The file transfer feature doesn\u2019t work across subnets!", false, false},
        {"same subnet, free", "127.0.0.77", 1, 0, nullptr, true, false},
        {"disabled", "127.0.0.77", 0, 0, "Server has disabled this feature!", false, false},
        {"approval, safe mode", "127.0.0.77", 2, 1, nullptr, true, false},
        {"approval", "127.0.0.77", 2, 0, nullptr, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        usePcAddress(QString::fromLatin1(c.pcAddress));
        window->dealCMD(short(CmdCastMode), c.castMode);
        window->dealCMD(short(CmdSafeMode), c.safeMode);
        chooserFolders.clear();
        raise(LayoutStatus::STATUS_SHARE_FILE);
        EXPECT_EQ(shownMessage(), c.message ? QString::fromUtf8(c.message) : QString());
        EXPECT_EQ(chooserFolders.size(), c.chooser ? 1 : 0);
        if (c.requested) {
            EXPECT_EQ(window->requestType(), OvelaClientMain::RequestType::File);
            EXPECT_TRUE(window->requestTimer()->isActive());
            EXPECT_TRUE(moderatorGot(QStringLiteral("requestCast"), 7));
        }
        window->messageDialog()->hide();
    }

    // Refused, then Try Again asks anew.
    window->dealCMD(short(CmdCastMode), short(2));
    window->dealCMD(short(CmdSafeMode), short(0));
    raise(LayoutStatus::STATUS_SHARE_FILE);
    raise(LayoutStatus::RESULT_DENY);
    ASSERT_EQ(statusPage(), form().page_request_denied);
    QSignalSpy codes(window.get(), &OvelaClientMain::signalNotifyStatus);
    // Not pressed with the mouse: after a refused file request the denied
    // page is current in its own stack while the window stays on its
    // connected page, so a person does not see this button.
    form().deniedTryAgainButton->click();
    EXPECT_TRUE(codes.contains(QVariantList{codeOf(LayoutStatus::STATUS_SHARE_FILE)}));
}

// A file offered by the receiver, through its own channel: saved (reply 1 and
// the download begins at the chosen path) or refused (reply 2). The offer is
// asked without holding the window: the receiver's next line (a rename) is
// acted on while the dialog is still up.
TEST_F(FileSharingTest, OfferedFileIsAnsweredOnTheModeratorChannel)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_TRUE(connectForFiles(QString()));
    const QString target = QDir::homePath() + QStringLiteral("/saved.txt");
    window->saveFileDialog()->setSaveFileChooser([target](QWidget *, const QString &,
                                                          const QString &, const QString &,
                                                          const DialogSaveFile::Answer &answer) {
        answer(target);
        return nullptr;
    });
    DialogSaveFile *dialog = window->saveFileDialog();
    for (const char *button : {"btn_save", "btn_cancel"}) {
        SCOPED_TRACE(button);
        QSignalSpy started(window->downloadManager(), &DownloadManager::EventDownloadStart);
        // A file of its own each: the same offer right after its answer is a
        // repeat, not put to the person again.
        receiver.moderator().pushLine(
            QStringLiteral(
                "{\"requestShareFile\":\"http://127.0.0.2:1/files/%1/report%20final.pdf\"}")
                .arg(QLatin1String(button))
                .toUtf8());
        ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
        const QByteArray name = QByteArray("Room ") + button;
        receiver.moderator().pushLine("{\"deviceName\":\"" + name + "\"}");
        EXPECT_TRUE(
            waitUntil([&] { return window->connectedServer().name == QString::fromLatin1(name); }));
        EXPECT_TRUE(dialog->isVisible()) << "the rename waited for the dialog";
        ASSERT_TRUE(clickWithMouse(dialog->findChild<QPushButton *>(QString::fromLatin1(button))));
        const bool saved = QByteArray(button) == "btn_save";
        EXPECT_TRUE(moderatorGot(QStringLiteral("replyShareFile"), saved ? 1 : 2));
        // The name decoded from the URL.
        EXPECT_GE(log->count(QStringLiteral("report final.pdf")), 1);
        if (saved) {
            EXPECT_EQ(window->downloadManager()->saveFile(), target);
            EXPECT_TRUE(started.count() > 0 || started.wait(5000));
        } else {
            EXPECT_EQ(log->count(QStringLiteral("STATUS_RECEIVER_FILE time out")), 1);
        }
    }
    window->dealCMD(short(CmdRequestShareFile), QString());
    EXPECT_EQ(log->count(QStringLiteral(" the downloadUrl is null"), LogLevel::Debug), 1);
}

// The receiver goes while its offer is asked, the save chooser open: both go
// with it, unanswered, and the next connection's offer is asked anew.
TEST_F(FileSharingTest, AnOfferOfAReceiverThatHasGoneIsNotLeftOnScreen)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_TRUE(connectForFiles(QString()));
    DialogSaveFile *dialog = window->saveFileDialog();
    DialogSaveFile::Answer late;
    QWidget chooser;
    dialog->setSaveFileChooser([&](QWidget *, const QString &, const QString &, const QString &,
                                   const DialogSaveFile::Answer &answer) {
        late = answer;
        chooser.show();
        return &chooser;
    });
    const QByteArray offer = R"({"requestShareFile":"http://127.0.0.2:1/files/gone.txt"})";
    receiver.moderator().pushLine(offer);
    ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
    ASSERT_TRUE(clickWithMouse(dialog->findChild<QPushButton *>(QStringLiteral("btn_save"))));
    ASSERT_TRUE(chooser.isVisible());
    receiver.moderator().pushLine(R"({"disconnectClient":"N"})");
    EXPECT_TRUE(waitUntil([&] { return !dialog->isVisible() && !chooser.isVisible(); }, 3000))
        << "the question stayed up for a receiver that has gone";
    ASSERT_TRUE(late);
    QSignalSpy started(window->downloadManager(), &DownloadManager::EventDownloadStart);
    late(QDir::homePath() + QStringLiteral("/late.txt"));
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(started.count(), 0) << "a late choice started a download";
    for (const QJsonObject &object : receiver.moderator().objects()) {
        EXPECT_FALSE(object.contains(QLatin1String("replyShareFile")));
    }

    ASSERT_TRUE(connectTyped());
    receiver.moderator().pushLine(offer);
    EXPECT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
    dialog->reject();
    EXPECT_TRUE(moderatorGot(QStringLiteral("replyShareFile"), 2));
}

// Runs `shown` each time the widget is shown.
class ShowWatch : public QObject
{
public:
    ShowWatch(QWidget *widget, std::function<void()> shown) : m_shown(std::move(shown))
    {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            m_shown();
        }
        return false;
    }

private:
    std::function<void()> m_shown;
};

// A receiver in a loop offers the same file fifty times in one burst: one
// save dialog and one answer. Asked again right after its answer: no dialog,
// not accepted. Other files offered while the dialog is up wait their turn,
// a few at most; beyond that they are refused at once.
TEST_F(FileSharingTest, AnOfferIsPutToThePersonOnceHoweverOftenItComes)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_TRUE(connectForFiles(QString()));
    DialogSaveFile *dialog = window->saveFileDialog();
    const auto answers = [this] {
        QList<int> values;
        for (const QJsonObject &object : receiver.moderator().objects()) {
            if (object.contains(QLatin1String("replyShareFile"))) {
                values << object.value(QLatin1String("replyShareFile")).toInt();
            }
        }
        return values;
    };
    const int answersBefore = answers().size();
    // Each time the dialog is shown, and the offer it shows.
    QStringList shown;
    QElapsedTimer visibleFor;
    ShowWatch watch(dialog, [&] {
        shown << window->downloadUrl();
        visibleFor.start();
    });
    bool othersOffered = false;
    // The person closes each dialog once it has been up a moment; while the
    // first is up, the receiver offers four other files.
    QTimer person;
    person.setInterval(20);
    QObject::connect(&person, &QTimer::timeout, [&] {
        if (!dialog->isVisible()) {
            return;
        }
        if (!othersOffered) {
            othersOffered = true;
            QByteArray others;
            for (const char *name : {"b.txt", "c.txt", "d.txt", "e.txt", "b.txt"}) {
                others += QByteArray(R"({"requestShareFile":"http://127.0.0.2:1/files/)") + name +
                          "\"}\n";
            }
            receiver.moderator().pushLine(others);
        }
        if (visibleFor.isValid() && visibleFor.elapsed() >= 300) {
            visibleFor.invalidate();
            clickWithMouse(dialog->findChild<QPushButton *>(QStringLiteral("btn_cancel")));
        }
    });
    person.start();
    const QByteArray offer = R"({"requestShareFile":"http://127.0.0.2:1/files/a.txt"})";
    QByteArray burst;
    for (int i = 0; i < 50; ++i) {
        burst += offer + '\n';
    }
    receiver.moderator().pushLine(burst);
    // a, the one refused (e), then b, c and d in turn.
    EXPECT_TRUE(waitUntil([&] { return answers().size() >= answersBefore + 5; }, 20000));
    waitUntil([] { return false; }, 500);
    person.stop();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("http://127.0.0.2:1/files/a.txt"),
                                  QStringLiteral("http://127.0.0.2:1/files/b.txt"),
                                  QStringLiteral("http://127.0.0.2:1/files/c.txt"),
                                  QStringLiteral("http://127.0.0.2:1/files/d.txt")}))
        << shown.join(QLatin1Char(' ')).toStdString();
    // One answer each: a's repeats came while it was up.
    const QList<int> given = answers().mid(answersBefore);
    EXPECT_EQ(given, (QList<int>{2, 2, 2, 2, 2}));

    // The last one asked again at once: neither shown nor answered again,
    // its answer went out just now.
    receiver.moderator().pushLine(R"({"requestShareFile":"http://127.0.0.2:1/files/d.txt"})");
    waitUntil([] { return false; }, 500);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(answers().mid(answersBefore), given);
}

// A file the receiver offers, accepted and saved where the person chose:
// the receiver hears one outcome of the download, whatever its file server
// does with the HEAD request, and what other programs keep beside the target
// stays as it was; this client's own partial file of another version of the
// file is not joined to the new one.
TEST_F(FileSharingTest, AnAcceptedOfferIsSavedWholeAndAnsweredWithOneOutcome)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_TRUE(connectForFiles(QString()));
    const QByteArray content = QByteArray("the receiver's file ").repeated(3000);
    const QByteArray theirs(2000, 'b');
    struct Case {
        const char *name;
        int headStatus; // 0: the file server is gone
        bool browserPart;
        bool ownPartOfAnotherVersion;
        int outcome;
    } cases[] = {
        {"beside a browser's unfinished download", 200, true, false, 1},
        {"beside its own partial file of another version", 200, false, true, 1},
        {"its server refuses the HEAD request", 405, false, false, 1},
        {"no file server", 0, false, false, 0},
    };
    int offer = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = QDir::homePath() + QStringLiteral("/saved %1").arg(++offer);
        QDir().mkpath(folder);
        const QString target = folder + QStringLiteral("/movie.mp4");
        ScriptedHttpServer files;
        ASSERT_TRUE(files.listenOn("127.0.0.2"));
        files.setHandler([&c, &content](const ScriptedRequest &request) {
            if (request.method == "HEAD" && c.headStatus != 200) {
                ScriptedReply refused;
                refused.status = c.headStatus;
                refused.reason = "Method Not Allowed";
                return refused;
            }
            ScriptedFile file{content};
            file.etag = "\"2\"";
            return ScriptedHttpServer::fileReply(request, file);
        });
        const QString url = files.url(QStringLiteral("/files/%1/movie.mp4").arg(offer));
        if (c.browserPart) {
            QFile part(target + QStringLiteral(".part"));
            ASSERT_TRUE(part.open(QIODevice::WriteOnly));
            part.write(theirs);
        }
        if (c.ownPartOfAnotherVersion) {
            PartialDownload partial;
            ASSERT_TRUE(partial.claim(QUrl(url), target));
            QFile part(partial.path());
            ASSERT_TRUE(part.open(QIODevice::WriteOnly));
            part.write(theirs);
            part.close();
            ASSERT_TRUE(partial.writeRecord("\"1\""));
        }
        if (c.headStatus == 0) {
            files.close();
        }
        window->saveFileDialog()->setSaveFileChooser(
            [target](QWidget *, const QString &, const QString &, const QString &,
                     const DialogSaveFile::Answer &answer) {
                answer(target);
                return nullptr;
            });
        QTimer person;
        person.setInterval(20);
        QObject::connect(&person, &QTimer::timeout, [this] {
            DialogSaveFile *dialog = window->saveFileDialog();
            if (dialog->isVisible()) {
                clickWithMouse(dialog->findChild<QPushButton *>(QStringLiteral("btn_save")));
            }
        });
        person.start();
        const auto outcomes = [this] {
            QList<int> values;
            for (const QJsonObject &object : receiver.moderator().objects()) {
                if (object.contains(QLatin1String("shareFileStatus"))) {
                    values << object.value(QLatin1String("shareFileStatus")).toInt();
                }
            }
            return values;
        };
        const int before = outcomes().size();
        receiver.moderator().pushLine(R"({"requestShareFile":")" + url.toUtf8() + "\"}\n");
        EXPECT_TRUE(moderatorGot(QStringLiteral("replyShareFile"), 1));
        EXPECT_TRUE(waitUntil([&] { return outcomes().size() > before; }, 20000));
        person.stop();
        // A second outcome would come within this.
        waitUntil([] { return false; }, 1000);
        EXPECT_EQ(outcomes().mid(before), QList<int>{c.outcome});
        QFile saved(target);
        if (c.outcome == 1) {
            EXPECT_TRUE(saved.open(QIODevice::ReadOnly) && saved.readAll() == content);
        } else {
            EXPECT_FALSE(saved.exists());
        }
        if (c.browserPart) {
            QFile part(target + QStringLiteral(".part"));
            EXPECT_TRUE(part.open(QIODevice::ReadOnly) && part.readAll() == theirs)
                << "the browser's file as it was";
        }
    }
}

} // namespace
