// Connecting and disconnecting with the whole window: the product rules, the
// password prompt and the limit on failed attempts, the moderator and legacy
// receivers, the disconnect and the farewell.

#include "tests/mainwindow/windowfixture.h"
#include "tests/support/mouseclick.h"

#include "connection/desktop_connect_manager_old.h"
#include "connection/desktop_heartbeat.h"
#include "connection/messenger.h"
#include "connection/socketporttool.h"
#include "discovery/discovereddevice.h"
#include "discovery/ipconnectdatahelper.h"
#include "discovery/oveladeviceitemwidget.h"
#include "discovery/oveladevicelistview.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtCore/private/qobject_p.h>
#include <QtCore/private/qthread_p.h>

namespace
{

// Adds two helpers to the window fixture: a timer that answers the password prompt while a connect
// attempt is held up by it, and a wait for a line to arrive at the moderator channel.
class ConnectingTest : public WindowFixture
{
protected:
    // Answers the password prompt while it runs modally: each entry in turn,
    // typed and confirmed once the input page is up again.
    void answerPasswords(const QStringList &entries)
    {
        // Call this before the connect starts: the prompt runs modally inside the attempt, so a
        // test gets no turn of its own to type. The timer fires from the prompt's event loop
        // instead.
        m_entries = entries;
        m_answerer.setInterval(30);
        // The three members carry the state from tick to tick. The timer is declared last and so
        // destroyed first, which ends this connection before the list and the flag are gone.
        QObject::connect(&m_answerer, &QTimer::timeout, [this] {
            DialogPassword &dialog = window->passwordDialog();
            if (!dialog.isVisible()) {
                return;
            }
            auto *input = dialog.findChild<QWidget *>(QStringLiteral("page_input"));
            auto *retry = dialog.findChild<QWidget *>(QStringLiteral("page_retry"));
            // A refused entry leads to the retry page. Its button has to be pressed before the
            // input page can take the next entry, and typing waits for a later tick.
            if (retry && retry->isVisible()) {
                clickWithMouse(dialog.findChild<QPushButton *>(QStringLiteral("btn_reinput")));
                return;
            }
            // Prompt open with neither page showing: the last entry has been taken, so the next
            // appearance of the input page may be answered. This is the one place where the flag
            // falls.
            if (!input || !input->isVisible()) {
                m_submitted = false;
                return;
            }
            // The input page can still be up on the ticks after a confirmation. Without the flag,
            // the next entry would be typed and used up against the same question. With no entries
            // left, the prompt is left as it is.
            if (m_submitted || m_entries.isEmpty()) {
                return;
            }
            dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit"))
                ->setText(m_entries.takeFirst());
            clickWithMouse(dialog.findChild<QPushButton *>(QStringLiteral("btn_ok")));
            m_submitted = true;
        });
        m_answerer.start();
    }
    // Looks for the key as a substring of the received lines, again at each poll, so a line that
    // came before the call counts too. Callers put the quotes into the key, as in
    // "\"disconnect\"", to match the whole quoted word.
    bool moderatorGot(const char *key)
    {
        // The window's event loop must run meanwhile: it writes the lines.
        return waitUntil([this, key] {
            for (const QByteArray &line : receiver.moderator().lines()) {
                if (line.contains(key)) {
                    return true;
                }
            }
            return false;
        });
    }

    // Entries not typed yet; each one is removed as it goes into the field.
    QStringList m_entries;
    // True from the press on btn_ok until a tick sees the prompt without its input and retry
    // pages.
    bool m_submitted = false;
    QTimer m_answerer;
};

} // namespace

// type 1 refused; neither pro nor Windows and type not 2 refused; type 2 and
// the ten-argument form connect.
TEST_F(ConnectingTest, ProductAndVersionRules)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_TRUE(startReceiver());
    build();
    // What the coordinator would have read from the receiver.
    socketPortTool::instance()->pausePortJson(receiver.portReport());
    // One row per rule. A null message means the receiver must be accepted; otherwise it is the
    // exact refusal text. Type 1 is refused although pro and Windows are both true, and type 2 is
    // accepted with both false.
    struct Case {
        const char *name;
        bool proVersion;
        bool isWindows;
        int productType; // -2: the ten-argument form
        const char *message;
    } cases[] = {
        {"type 1", true, true, 1, "ZAD E2V is not abel connect"},
        {"not pro, type 0", false, false, 0, "Room is not proversion"},
        {"not pro, unknown type", false, false, -1, "Room is not proversion"},
        {"not pro but Windows", false, true, 0, nullptr},
        {"not pro, type 2", false, false, 2, nullptr},
        {"ten arguments", true, false, -2, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // This call leaves out the last argument, so the parameter's default decides the type. The
        // check further down expects that default to be -1.
        if (c.productType == -2) {
            window->on_clicked_connect_device(receiver.ip(), true, QStringLiteral("Room"), false,
                                              false, false, c.proVersion, QString(), false,
                                              c.isWindows);
        } else {
            window->on_clicked_connect_device(receiver.ip(), true, QStringLiteral("Room"), false,
                                              false, false, c.proVersion, QString(), false,
                                              c.isWindows, c.productType);
        }
        // Expected of refused receivers too: the flag tells that the user asked for a connection,
        // not that one came about.
        EXPECT_TRUE(window->isConnectingByUser());
        // A refusal must come before anything is set up, so neither a heartbeat nor a messenger
        // may exist. That also relies on the accepted cases having cleaned up after themselves.
        if (c.message) {
            EXPECT_EQ(shownMessage(), QLatin1String(c.message));
            EXPECT_EQ(window->layoutStatus(), codeOf(LayoutStatus::STATUS_DISCONNECTED));
            EXPECT_EQ(window->heartbeat(), nullptr);
            EXPECT_EQ(window->messenger(), nullptr);
        } else {
            // The marker -2 never reaches the window. The ten-argument case reads back as -1 and
            // still connects because it is pro, while the same -1 without pro and Windows is
            // refused above.
            EXPECT_EQ(window->productType(), c.productType == -2 ? -1 : c.productType);
            EXPECT_EQ(window->receiverState().productType, ProductType(window->productType()));
            EXPECT_NE(window->heartbeat(), nullptr);
            ASSERT_NE(window->messenger(), nullptr);
            EXPECT_TRUE(waitUntil([this] {
                return window->layoutStatus() == codeOf(LayoutStatus::STATUS_CONNECTED);
            }));
            EXPECT_EQ(page(), form().page_connected);
            // Ends the connection within the case, so that the next one starts without a messenger
            // or heartbeat.
            window->disconnectServer();
            EXPECT_EQ(window->messenger(), nullptr);
            EXPECT_EQ(window->heartbeat(), nullptr);
        }
        window->messageDialog()->hide();
    }
}

// A moderator receiver: 1 at once, 3 on its handshake reply; the connected
// page and labels; the typed address in the history; the disconnect button
// reaches the receiver and tears the connection down.
TEST_F(ConnectingTest, ModeratorReceiverConnectsAndDisconnects)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_TRUE(startReceiver());
    // The receiver keeps its handshake reply back, which holds the window in the connecting state
    // until the test pushes the reply itself. With an automatic answer the check for that state
    // would be a race.
    receiver.moderator().setAnswerClientInfo(false);
    build();
    window->show();
    // Set up before the connect, since the first two codes are compared at the end.
    QSignalSpy codes(window.get(), &OvelaClientMain::signalNotifyStatus);
    ConnectServerHelper::instance()->on_btn_enter_clicked(receiver.ip());
    // The messenger appears some time after the button's slot has been called, so it is waited for
    // before the state is read.
    ASSERT_TRUE(waitUntil([this] { return window->messenger() != nullptr; }));
    EXPECT_EQ(window->layoutStatus(), codeOf(LayoutStatus::STATUS_CONNECTING));
    ASSERT_TRUE(receiver.moderator().waitForConnections(1, kWaitUntilMs));
    // The reply is pushed only after the client's report has arrived, which keeps the order of a
    // real handshake.
    ASSERT_TRUE(moderatorGot("reportClientInfo"));
    receiver.moderator().pushLine(R"({"replyClientInfo":"N"})");
    ASSERT_TRUE(waitUntil(
        [this] { return window->layoutStatus() == codeOf(LayoutStatus::STATUS_CONNECTED); }));
    EXPECT_EQ(page(), form().page_connected);
    EXPECT_EQ(form().connectedDeviceNameLabel->text(), QStringLiteral("Fake Receiver"));
    EXPECT_EQ(form().connectedDeviceIpLabel->text(), receiver.ip());
    EXPECT_EQ(window->connectedServer().ip, receiver.ip());
    EXPECT_TRUE(window->receiverState().isModeratorPro);
    // Looks for the address anywhere in the history, so neither its position nor other entries
    // matter.
    bool inHistory = false;
    for (const IPConnectData &data : IPConnectDataHelper::instance()->connectDataList()) {
        inHistory = inHistory || data.ip == receiver.ip();
    }
    EXPECT_TRUE(inHistory);

    ASSERT_TRUE(clickWithMouse(form().connectedDisconnectButton));
    EXPECT_TRUE(moderatorGot("\"disconnect\""));
    EXPECT_EQ(window->layoutStatus(), codeOf(LayoutStatus::STATUS_DISCONNECTED));
    EXPECT_EQ(window->messenger(), nullptr);
    EXPECT_EQ(window->heartbeat(), nullptr);
    EXPECT_TRUE(window->connectedServer().ip.isEmpty());
    EXPECT_TRUE(page() == form().page_devices || page() == form().page_not_find_device);
    // A moderator receiver hears of the disconnect through its messenger line, so no farewell
    // thread may have been started; that thread belongs to the legacy receivers.
    EXPECT_EQ(window->byebyeThread(), nullptr);
    QList<int> seen;
    for (const QList<QVariant> &args : codes) {
        seen << args.at(0).toInt();
    }
    // Only the first two codes are fixed here. If fewer were raised, mid() returns a shorter list
    // and the comparison fails without reading past the end.
    EXPECT_EQ(seen.mid(0, 2), (QList<int>{codeOf(LayoutStatus::STATUS_CONNECTING_DIALOG),
                                          codeOf(LayoutStatus::STATUS_CONNECTING)}));
}

// Closing the window has to send the same "disconnect" line as the button does, with no press on
// the button before it.
TEST_F(ConnectingTest, ClosingTheWindowWhileConnectedTellsTheReceiver)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_TRUE(startReceiver());
    build();
    ASSERT_TRUE(connectTyped());
    window->close();
    EXPECT_TRUE(moderatorGot("\"disconnect\""));
    // The close asked the application to quit, as it should. This process
    // goes on with more cases, and Qt would end every event loop they start
    // (a password prompt's among them) at once while that request stands.
    QObjectPrivate::get(QCoreApplication::instance())->threadData.loadRelaxed()->quitNow = false;
}

// The accepted password must be kept with the connected server and must not appear in the log. The
// log lines are joined with line breaks, so digits at the end of one line and the start of the
// next cannot form "4711" by chance.
TEST_F(ConnectingTest, RightPasswordConnects)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    FakeReceiver::Options options;
    options.password = true;
    ASSERT_TRUE(startReceiver(options));
    receiver.textChannel().setAcceptedPasswords({QStringLiteral("4711")});
    build();
    // The answerer has to be running before connectTyped(), which meets the prompt on its way to
    // the connection.
    answerPasswords({QStringLiteral("4711")});
    ASSERT_TRUE(connectTyped());
    EXPECT_EQ(window->connectedServer().password, QStringLiteral("4711"));
    EXPECT_FALSE(log->lines().join('\n').contains(QStringLiteral("4711")));
}

// Five wrong entries: the prompt closes, the limit message shows, the retry
// timer runs for 60 s and its slot clears the count.
TEST_F(ConnectingTest, FiveWrongPasswordsReachTheLimit)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    FakeReceiver::Options options;
    options.password = true;
    ASSERT_TRUE(startReceiver(options));
    receiver.textChannel().setAcceptedPasswords({QStringLiteral("4711")});
    build();
    // None of the five equals the accepted "4711". The answerer types "1", goes through the retry
    // page, types "2" and so on; after "5" its list is empty.
    answerPasswords({"1", "2", "3", "4", "5"});
    // This attempt is meant to fail, so the test starts it directly and waits for the limit
    // message instead of a connection.
    ConnectServerHelper::instance()->on_btn_enter_clicked(receiver.ip());
    ASSERT_TRUE(waitUntil([this] { return shownMessage() == "Input limit reached."; }));
    EXPECT_EQ(window->layoutStatus(), codeOf(LayoutStatus::STATUS_DISCONNECTED));
    EXPECT_EQ(window->messenger(), nullptr);
    EXPECT_GE(ConnectServerHelper::instance()->connectFailedCount(), 5);
    ASSERT_NE(window->connectRetryTimer(), nullptr);
    EXPECT_TRUE(window->connectRetryTimer()->isActive());
    // Must be read before the timer is restarted below, because start(0) replaces the interval of
    // 60000 ms.
    EXPECT_EQ(window->connectRetryTimer()->interval(), 60000);
    // Its time-out, brought forward.
    window->connectRetryTimer()->start(0);
    // The timer's slot runs from the event loop, so the count, at least 5 until then, is waited
    // for and not read at once.
    EXPECT_TRUE(
        waitUntil([] { return ConnectServerHelper::instance()->connectFailedCount() == 0; }));
}

// The receiver list as cross-network discovery fills it from a standard
// responder: the fake receiver announced on its IPv4 and its IPv6 address,
// and a receiver that has gone. Only rows a press can connect to show; five
// presses on the one that has gone never lock the other out.
TEST_F(ConnectingTest, PressesOnAListedReceiverNeverLockOutTheOthers)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_TRUE(startReceiver());
    build();
    window->show();
    const QString name = QStringLiteral("Fake Receiver");
    // Nothing listens on 127.0.0.3.
    window->crossDeviceAvailableList(std::make_shared<DiscoveredDeviceList>(
        DiscoveredDeviceList{{name, receiver.ip(), QString()},
                             {name, QStringLiteral("fe80::2"), QString()},
                             {QStringLiteral("Gone"), QStringLiteral("127.0.0.3"), QString()}}));
    auto *list = window->findChild<OvelaDeviceListView *>(QStringLiteral("listWidget"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitUntil([&] { return page() == form().page_devices; }));
    // Walks the list anew at each call, so callers get the rows as they are at that moment. Items
    // without a widget, or with one of another type, are left out.
    const auto rows = [list] {
        QList<OvelaDeviceItemWidget *> found;
        for (int row = 0; row < list->count(); ++row) {
            if (auto *widget =
                    qobject_cast<OvelaDeviceItemWidget *>(list->itemWidget(list->item(row)))) {
                found << widget;
            }
        }
        return found;
    };
    // Returns the button of the first row with this address. A missing row is recorded with
    // ADD_FAILURE, since the ASSERT macros can only be used in functions that return nothing.
    const auto connectButton = [&](const QString &ip) -> QPushButton * {
        for (OvelaDeviceItemWidget *widget : rows()) {
            if (widget->device().ip == ip) {
                return widget->findChild<QPushButton *>(QStringLiteral("btnConnect"));
            }
        }
        ADD_FAILURE() << "no row for " << ip.toStdString();
        return nullptr;
    };
    QStringList shown;
    for (OvelaDeviceItemWidget *widget : rows()) {
        shown << widget->device().ip;
    }
    shown.sort();
    EXPECT_EQ(shown.join(' ').toStdString(), receiver.ip().toStdString() + " 127.0.0.3");

    DialogPassword &dialog = window->passwordDialog();
    auto *retry = dialog.findChild<QWidget *>(QStringLiteral("page_retry"));
    ASSERT_NE(retry, nullptr);
    // Six rounds, one more than the five failures at which FiveWrongPasswordsReachTheLimit expects
    // the lock.
    for (int press = 1; press <= 6; ++press) {
        SCOPED_TRACE(press);
        ASSERT_TRUE(clickWithMouse(connectButton(QStringLiteral("127.0.0.3"))));
        ASSERT_TRUE(waitUntil([&] { return dialog.isVisible() && retry->isVisible(); }));
        ASSERT_TRUE(clickWithMouse(dialog.findChild<QPushButton *>(QStringLiteral("btn_reinput"))));
        // After a failed address the same button is expected to close the prompt. The next press
        // waits for that and for the helper to be idle, so that no two attempts overlap.
        ASSERT_TRUE(waitUntil([&] { return !dialog.isVisible(); }));
        ASSERT_TRUE(waitUntil([] { return !ConnectServerHelper::instance()->isBusy(); }));
    }
    // Failed presses on a listed row must not count, unlike a typed address that fails:
    // AddressErrorShowsTheRetryPage expects a count of 1 for that.
    EXPECT_EQ(ConnectServerHelper::instance()->connectFailedCount(), 0);

    ASSERT_TRUE(clickWithMouse(connectButton(receiver.ip())));
    EXPECT_TRUE(waitUntil([&] {
        return window->layoutStatus() == codeOf(LayoutStatus::STATUS_CONNECTED);
    })) << qPrintable(shownMessage());
    EXPECT_NE(shownMessage(), QStringLiteral("Input limit reached."));
}

// No answerer runs here, so the prompt stays on the page it opened with. An address that cannot be
// reached must lead straight to the retry page and count as one failed attempt.
TEST_F(ConnectingTest, AddressErrorShowsTheRetryPage)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    build();
    // Nothing listens on 127.0.0.3.
    ConnectServerHelper::instance()->on_btn_enter_clicked(QStringLiteral("127.0.0.3"));
    ASSERT_TRUE(waitUntil([this] { return window->passwordDialog().isVisible(); }));
    auto *retry = window->passwordDialog().findChild<QWidget *>(QStringLiteral("page_retry"));
    ASSERT_NE(retry, nullptr);
    EXPECT_TRUE(retry->isVisible());
    EXPECT_EQ(ConnectServerHelper::instance()->connectFailedCount(), 1);
    EXPECT_EQ(window->layoutStatus(), codeOf(LayoutStatus::STATUS_DISCONNECTED));
}

// A legacy receiver: its keep-alive's reports 0-3 become 1, 3, 4 and 2; the
// disconnect sends exactly one farewell, on a thread that ends.
TEST_F(ConnectingTest, LegacyReceiverAndItsFarewell)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    FakeReceiver::Options options;
    options.moderator = false;
    ASSERT_TRUE(startReceiver(options));
    receiver.textChannel().setLineCount("CHECKPASSWORD", 1);
    receiver.textChannel().setLineCount("sayByebye", 3);
    build();
    window->show();
    ASSERT_TRUE(connectTyped());
    // A legacy receiver is served by the old connect manager in place of a messenger, so exactly
    // one of the two may exist.
    EXPECT_EQ(window->messenger(), nullptr);
    EXPECT_NE(window->connectManagerOld(), nullptr);

    // Pairs a keep-alive report with the status code it must raise. Report 7 stands for a number
    // the window does not know: it has to be ignored, with no signal at all.
    struct Report {
        int report;
        int code; // -1: nothing raised
    } reports[] = {{0, codeOf(LayoutStatus::STATUS_CONNECTING)},
                   {1, codeOf(LayoutStatus::STATUS_CONNECTED)},
                   {2, codeOf(LayoutStatus::STATUS_DISCONNECTED)},
                   {3, codeOf(LayoutStatus::STATUS_CONNECT_TIMEOUT)},
                   {7, -1}};
    for (const Report &r : reports) {
        SCOPED_TRACE(r.report);
        // A new spy for each report, so its size counts the signals of that report alone.
        QSignalSpy codes(window.get(), &OvelaClientMain::signalNotifyStatus);
        // Called by name, so a renamed slot would show only when the test runs. Window and test
        // share a thread, which makes this a direct call, and the signals can be counted right
        // after it.
        QMetaObject::invokeMethod(window.get(), "connectManagerUpdateUI", Q_ARG(int, r.report));
        ASSERT_EQ(codes.size(), r.code < 0 ? 0 : 1);
        if (r.code >= 0) {
            EXPECT_EQ(codes.at(0).at(0).toInt(), r.code);
        }
        if (r.code == codeOf(LayoutStatus::STATUS_CONNECT_TIMEOUT)) {
            EXPECT_EQ(shownMessage(), QStringLiteral("connect time out!!"));
        }
    }

    // Reports 2 and 3 have raised the disconnected and time-out codes, so a new connection is made
    // before the disconnect is tried.
    ASSERT_TRUE(connectTyped());
    // Marks where the requests of this disconnect begin; the count below starts from here.
    const int before = receiver.textChannel().requests().size();
    ASSERT_TRUE(clickWithMouse(form().connectedDisconnectButton));
    EXPECT_EQ(window->layoutStatus(), codeOf(LayoutStatus::STATUS_DISCONNECTED));
    EXPECT_EQ(window->connectManagerOld(), nullptr);
    // Becomes null by itself once the thread object is deleted, which is how the test sees that
    // the thread has ended.
    QPointer<QThread> farewell = window->byebyeThread();
    ASSERT_TRUE(waitUntil([&] {
        for (const FakeTextRequest &request : receiver.textChannel().requests()) {
            if (request.command == "sayByebye") {
                return true;
            }
        }
        return false;
    }));
    // Counting starts only after the thread is gone, so it cannot send another farewell behind the
    // count.
    ASSERT_TRUE(waitUntil([&] { return farewell.isNull(); }));
    int farewells = 0;
    const QList<FakeTextRequest> requests = receiver.textChannel().requests();
    for (int i = before; i < requests.size(); ++i) {
        if (requests.at(i).command == "sayByebye") {
            ++farewells;
            EXPECT_EQ(requests.at(i).raw, QByteArray("sayByebye\r\nDesk\r\n2\r\n\r\n"));
        }
    }
    EXPECT_EQ(farewells, 1);
    window.reset(); // no thread left running to abort the process
}

// A farewell to a receiver that no longer answers: the window waits for its
// thread instead of destroying it while it runs.
TEST_F(ConnectingTest, DestroyingTheWindowDuringAFarewellWaitsForIt)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    FakeReceiver::Options options;
    options.moderator = false;
    ASSERT_TRUE(startReceiver(options));
    receiver.textChannel().setLineCount("CHECKPASSWORD", 1);
    build();
    window->show();
    ASSERT_TRUE(connectTyped());
    // Stopped before the button is pressed, so the farewell finds nobody to answer it.
    receiver.stop();
    ASSERT_TRUE(clickWithMouse(form().connectedDisconnectButton));
    QPointer<QThread> farewell = window->byebyeThread();
    // The thread must still exist at this point; otherwise destroying the window would have
    // nothing to wait for and the last check would prove nothing.
    ASSERT_FALSE(farewell.isNull());
    window.reset();
    // No event loop is run in between, so the thread object has to be gone by the time the
    // window's destructor returns.
    EXPECT_TRUE(farewell.isNull());
}

// The second call starts from whatever the first one left behind. Neither may raise a code: the
// status stays at -1, the value from before any connection.
TEST_F(ConnectingTest, DisconnectWithNothingConnectedIsHarmless)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    build();
    window->disconnectServer();
    window->disconnectServer();
    EXPECT_EQ(window->layoutStatus(), -1);
    EXPECT_EQ(window->heartbeat(), nullptr);
    EXPECT_TRUE(page() == form().page_devices || page() == form().page_not_find_device);
}
