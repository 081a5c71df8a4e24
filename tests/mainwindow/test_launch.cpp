// Launch requests with the whole window against the fake receiver: the
// argument parser, the start arguments and a forwarded second start, the
// action once connected, and the desktop shortcut.

#include "tests/mainwindow/windowfixture.h"

#include "connection/messenger.h"
#include "core/castsettings.h"

#include <QElapsedTimer>
#include <QSignalSpy>

namespace
{

// One row of the parser table. The fields after the arguments describe the request once all of
// them have been parsed in turn. The request starts with the pin "old", so "old" in a row means
// that no argument replaced it.
struct ParseCase {
    const char *name;
    QStringList arguments;
    bool hasTarget;
    const char *ip;
    LaunchMode mode;
    const char *pin;
    bool fromShortcut;
};

class LaunchParserTest : public ::testing::TestWithParam<ParseCase>
{
};

// Feeds a row's arguments one by one into the same request, so a later argument meets what the
// earlier ones left there. That is how the rows can show which of two addresses, words or pins
// wins.
TEST_P(LaunchParserTest, ReadsTheArgumentsInOrder)
{
    const ParseCase &c = GetParam();
    auto log = CapturedLog::install(LogLevel::Debug);
    ShortcutInfor request;
    request.pin = QStringLiteral("old");
    for (int i = 0; i < c.arguments.size(); ++i) {
        OvelaClientMain::parseLaunchArgument(request, c.arguments.at(i), i);
    }
    EXPECT_EQ(request.hasTarget, c.hasTarget);
    EXPECT_EQ(request.ip, QString::fromLatin1(c.ip));
    EXPECT_EQ(request.mode, c.mode);
    EXPECT_EQ(request.pin, QString::fromLatin1(c.pin));
    EXPECT_EQ(request.fromShortcut, c.fromShortcut);
    // The parser logs one such line for each argument, including those it takes nothing from, so
    // the count equals the length of the row.
    EXPECT_EQ(log->count(QStringLiteral(" i:::")), c.arguments.size());
    if (QString::fromLatin1(c.pin) != QLatin1String("old")) {
        EXPECT_EQ(log->count(QString::fromLatin1(c.pin)), 0) << "a pin reached the log";
        EXPECT_GE(log->count(QStringLiteral("get password from cmd::"), LogLevel::Debug), 1);
    }
    log->stop();
}

// In "last_word_wins", sharescreen sets the mode, tvmirror replaces it, and the address then sets
// the target without touching the mode. In "every_word" four mode words follow startArg and the
// last, byomactivation, decides. The lambda turns the row names into test names, and GoogleTest
// accepts only letters, digits and underscores there, each name once.
INSTANTIATE_TEST_SUITE_P(
    Table, LaunchParserTest,
    ::testing::Values(
        ParseCase{"words_in_any_case", {"TVMirror"}, false, "", LaunchTvMirror, "old", false},
        ParseCase{"pin_keeps_its_case", {"PIN:AbC123"}, false, "", LaunchNone, "AbC123", false},
        ParseCase{"empty_pin_keeps_the_old", {"pin:"}, false, "", LaunchNone, "old", false},
        ParseCase{"last_word_wins",
                  {"sharescreen", "tvmirror", "127.0.0.2"},
                  true,
                  "127.0.0.2",
                  LaunchTvMirror,
                  "old",
                  false},
        ParseCase{"blanks_around_an_address",
                  {" 127.0.0.2 "},
                  true,
                  "127.0.0.2",
                  LaunchNone,
                  "old",
                  false},
        ParseCase{
            "letters_after_an_address", {"1.2.3.4.example"}, false, "", LaunchNone, "old", false},
        ParseCase{"an_address_as_pin", {"pin:10.0.0.1"}, false, "", LaunchNone, "10.0.0.1", false},
        ParseCase{"later_address_and_pin_win",
                  {"127.0.0.3", "pin:Firstcode", "Shortcut", "127.0.0.2", "pin:Z9secret"},
                  true,
                  "127.0.0.2",
                  LaunchNone,
                  "Z9secret",
                  true},
        ParseCase{"every_word",
                  {"startArg", "shareextendscreen", "shareapp", "sharefile", "byomactivation"},
                  false,
                  "",
                  LaunchDizuActivation,
                  "old",
                  false}),
    [](const ::testing::TestParamInfo<ParseCase> &info) { return std::string(info.param.name); });

// The words are logged in the parser's own wording, not as typed: "sharefile" appears as "cmd
// share file". The single pin argument accounts for the one "***", and its prefix is recognised
// although it is written "Pin:".
TEST(LaunchParser, LogsTheCommandWordsAndHidesTheCode)
{
    auto log = CapturedLog::install(LogLevel::Debug);
    ShortcutInfor request;
    int index = 1;
    for (const char *argument : {"ShareApp", "sharefile", "byomactivation", "Pin:987654"}) {
        OvelaClientMain::parseLaunchArgument(request, QString::fromLatin1(argument), index++);
    }
    EXPECT_EQ(log->count(QStringLiteral(" cmd ShareApp"), LogLevel::Info), 1);
    EXPECT_EQ(log->count(QStringLiteral(" cmd share file"), LogLevel::Info), 1);
    EXPECT_EQ(log->count(QStringLiteral(" cmd byomactivation"), LogLevel::Info), 1);
    EXPECT_EQ(log->count(QStringLiteral("***")), 1);
    EXPECT_EQ(log->count(QStringLiteral("987654")), 0);
    log->stop();
}

class LaunchTest : public WindowFixture
{
protected:
    // The disconnect stops the connection's workers (the camera monitor
    // among them) before the window goes.
    void TearDown() override
    {
        // A test can stop before it has built a window, for example when the receiver does not
        // start, so there may be nothing to disconnect.
        if (window) {
            raise(LayoutStatus::STATUS_DISCONNECTED);
        }
        WindowFixture::TearDown();
    }
    void dealStartArgs(const QStringList &arguments) { handStartArguments(*window, arguments); }
    // Status, page and address are checked together because the page alone proves little: a start
    // with an address shows page_connected before the connection is up.
    bool connectedTo(const QString &ip)
    {
        return window->layoutStatus() == codeOf(LayoutStatus::STATUS_CONNECTED) &&
               page() == form().page_connected && window->connectedServer().ip == ip;
    }
    // What the shortcut writer was asked, one entry per call.
    void recordShortcuts(bool result)
    {
        // Stands in for the real writer, so the test picks the outcome and sees what was passed.
        // The result is captured by value because the window calls the lambda after this method
        // has returned.
        window->setShortcutWriter(
            [this, result](const ConnectedServer &server, const ShortcutInfor &request, bool) {
                shortcutServers << server;
                shortcutRequests << request;
                return result;
            });
    }

    // Both lists grow together, one entry per call, so equal indexes belong to the same call only
    // as long as a test clears both.
    QList<ConnectedServer> shortcutServers;
    QList<ShortcutInfor> shortcutRequests;
};

// Started with an address and a word: the connected page at once, the
// connection by command, and the cast a second after state 3, with no click.
TEST_F(LaunchTest, StartArgumentsConnectAndShareTheScreen)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_TRUE(startReceiver());
    build();
    dealStartArgs({QStringLiteral("127.0.0.2"), QStringLiteral("ShareScreen")});
    // Checked with no wait in between: the page changes while the start arguments are handled,
    // ahead of the connection awaited next.
    EXPECT_EQ(page(), form().page_connected);
    ASSERT_TRUE(waitUntil([this] { return connectedTo(receiver.ip()); }));
    window->dealCMD(short(CmdCastMode), short(1));
    // The mode is still pending here, since the action runs about a second after the connection.
    // It is cleared once the mirror has started, as checked below.
    EXPECT_EQ(window->launchRequest().mode, LaunchShareScreen);
    ASSERT_TRUE(
        waitUntil([this] { return log->count(QStringLiteral("Starting screen mirror to")) == 1; }));
    EXPECT_EQ(log->count(QStringLiteral("cmd start mirror::"), LogLevel::Debug), 1);
    EXPECT_EQ(window->launchRequest().mode, LaunchNone);
    // The action clears the mode only.
    EXPECT_TRUE(window->launchRequest().hasTarget);
    EXPECT_EQ(window->launchRequest().ip, receiver.ip());
}

// A second start forwards its arguments: the current connection ends at
// once, the new one starts about a second later, and the action (TV mirror)
// follows state 3 of that connection.
TEST_F(LaunchTest, ForwardedMessageDisconnectsFirstThenConnects)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_TRUE(startReceiver());
    build();
    ASSERT_TRUE(connectTyped());
    // Created after the first connection is up, so a connecting code from that one cannot satisfy
    // the wait below.
    QSignalSpy codes(window.get(), &OvelaClientMain::signalNotifyStatus);
    QElapsedTimer clock;
    clock.start();
    window->dealInstanceMessage(QStringLiteral("startArg&&127.0.0.2&&TVMIRROR"));
    // No wait stands between the message and these three checks, so the disconnect and the parsing
    // of the new request must both be done when dealInstanceMessage returns.
    EXPECT_TRUE(window->connectedServer().ip.isEmpty());
    EXPECT_NE(page(), form().page_connected);
    EXPECT_EQ(window->launchRequest().mode, LaunchTvMirror);
    ASSERT_TRUE(waitUntil([&] {
        return codes.contains(QVariantList{codeOf(LayoutStatus::STATUS_CONNECTING_DIALOG)});
    }));
    // A coarse timer may fire up to 5 % early.
    EXPECT_GE(clock.elapsed(), 900);
    ASSERT_TRUE(waitUntil([this] { return connectedTo(receiver.ip()); }));
    ASSERT_TRUE(waitUntil([this] { return log->count(QStringLiteral("click to preview.")) == 1; }));
    EXPECT_EQ(window->launchRequest().mode, LaunchNone);
}

// A request without that receiver's address never acts on it, and an
// extended screen on a receiver of product type 0 stays pending.
TEST_F(LaunchTest, ActionNeedsTheSameAddressAndItsPrecondition)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    FakeReceiver::Options options;
    options.extraInfo.insert(QStringLiteral("productType"), QStringLiteral("KreldaDUV B2B"));
    ASSERT_TRUE(startReceiver(options));
    build();
    // Gives an action that must not happen the time to happen: it would come about a second after
    // the connection, and this waits 1.5 seconds. The timer has to be single-shot, or it would
    // stay active and the wait would run to its own limit.
    const auto settle = [] {
        QTimer quiet;
        quiet.setSingleShot(true);
        quiet.start(1500);
        waitUntil([&] { return !quiet.isActive(); });
    };
    // A word without an address sets the mode but no target, so the connection made by hand does
    // not match the request and the mode stays pending.
    dealStartArgs({QStringLiteral("tvmirror")});
    ASSERT_TRUE(connectTyped());
    settle();
    EXPECT_EQ(log->count(QStringLiteral("click to preview.")), 0);
    EXPECT_EQ(window->launchRequest().mode, LaunchTvMirror);

    // This time the address matches the receiver, which leaves the product type as the reason why
    // the action does not run.
    window->dealInstanceMessage(QStringLiteral("startArg&&127.0.0.2&&shareextendscreen"));
    ASSERT_TRUE(waitUntil([this] { return connectedTo(receiver.ip()); }));
    EXPECT_EQ(window->productType(), 0);
    settle();
    EXPECT_EQ(log->count(QStringLiteral("cmd start extend mirror::")), 0);
    EXPECT_EQ(window->launchRequest().mode, LaunchShareExtendScreen);
}

// The shortcut button writes a fresh request for the connected receiver and
// tells the user either way.
TEST_F(LaunchTest, ShortcutButtonTellsSuccessAndFailure)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_TRUE(startReceiver());
    build();
    ASSERT_TRUE(connectTyped());
    for (bool result : {true, false}) {
        SCOPED_TRACE(result);
        shortcutRequests.clear();
        recordShortcuts(result);
        window->on_btn_shortcut_clicked();
        // Stops the test before at(0) would read an empty list.
        ASSERT_EQ(shortcutRequests.size(), 1);
        EXPECT_TRUE(shortcutRequests.at(0).fromShortcut);
        EXPECT_EQ(shortcutRequests.at(0).mode, LaunchShareScreen);
        // The request carries no address; the receiver's address reaches the writer through the
        // ConnectedServer argument instead.
        EXPECT_TRUE(shortcutRequests.at(0).ip.isEmpty());
        EXPECT_TRUE(shortcutRequests.at(0).pin.isEmpty());
        EXPECT_EQ(shortcutServers.at(0).ip, receiver.ip());
        EXPECT_EQ(shownMessage(), result ? QStringLiteral("create Fake Receiver shortcut success")
                                         : QStringLiteral("create shortcut fail"));
        // These texts must match the client's log wording letter for letter, spelling included.
        EXPECT_EQ(log->count(result ? QStringLiteral("createShortcutWithInfor success!")
                                    : QStringLiteral("createShortcutWithInfor fairl!")),
                  1);
        // Hidden so that the message of the first pass is not still up when the second one is
        // checked.
        window->messageDialog()->hide();
        shortcutServers.clear();
    }
    EXPECT_EQ(OvelaClientMain::getDesktopShortcut(), 1);
}

// A receiver without a password: the shortcut is rewritten only for a
// shortcut launch that carried a code, and the code is never logged.
TEST_F(LaunchTest, ShortcutRefreshOnlyForAStaleCode)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_TRUE(startReceiver());
    build();
    recordShortcuts(true);
    // Only the first row has both the shortcut word and a code. Each of the others lacks one of
    // the two, which shows that neither is enough alone.
    struct Case {
        const char *name;
        QStringList arguments;
        bool refreshed;
    } cases[] = {
        {"shortcut with a code", {"127.0.0.2", "sharescreen", "pin:123456", "shortcut"}, true},
        {"shortcut without a code", {"127.0.0.2", "sharescreen", "shortcut"}, false},
        {"a code without shortcut", {"127.0.0.2", "sharescreen", "pin:123456"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        shortcutRequests.clear();
        // Ends the connection of the previous row first, so the wait below cannot be met by it.
        // The log is cleared afterwards and each row counts from zero.
        raise(LayoutStatus::STATUS_DISCONNECTED);
        log->clear();
        window->dealInstanceMessage(QStringLiteral("startArg&&") +
                                    c.arguments.join(QStringLiteral("&&")));
        ASSERT_TRUE(waitUntil([this] { return connectedTo(receiver.ip()); }));
        // Checked as soon as the connection is up, so a refresh has to be done by then and not
        // later with the delayed action.
        ASSERT_EQ(shortcutRequests.size(), c.refreshed ? 1 : 0);
        if (c.refreshed) {
            EXPECT_EQ(shortcutRequests.at(0).pin, QStringLiteral("123456"));
            EXPECT_EQ(log->count(QStringLiteral("createShortcutWithInfor update success!"),
                                 LogLevel::Debug),
                      1);
        }
        // Holds for each row, also for the one where the code comes without the shortcut word and
        // nothing is rewritten.
        EXPECT_EQ(log->count(QStringLiteral("123456")), 0);
    }
}

} // namespace
