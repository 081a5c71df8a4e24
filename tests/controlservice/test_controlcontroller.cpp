// The control service's controller on the GUI thread of this test process,
// its handlers called as the dispatcher queues them: receiver list,
// connection jobs against fake text channels on 127.0.0.N:8121, settings,
// the TV-mirror viewer's title, and the moderator channel against a fake
// moderator server. A network namespace of its own: the controller starts
// broadcast discovery, and the fakes take the fixed port 8121.

#include "capture/driversupportcheck.h"
#include "connection/desktop_heartbeat.h"
#include "connection/socketporttool.h"
#include "controlservice/apicontroller.h"
#include "controlservice/connectdevicehelper.h"
#include "controlservice/devicesmanager.h"
#include "core/castsettings.h"
#include "core/inputsettings.h"
#include "core/jsontext.h"
#include "core/settingsfiles.h"
#include "platform/hardinfomanager.h"
#include "receiverview/desktop_preview_v2.h"
#include "tests/support/fakechannelservers.h"
#include "tests/support/faketextchannelreceiver.h"
#include "tests/support/netnamespace.h"
#include "tests/support/testhub.h"
#include "tests/support/waituntil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Calls the controller's handlers directly and judges them by the reply lines they send back, by
// the settings they store and by what the fake receivers saw. The fixture gathers each sendMsg
// line for the length of a case, run() invokes a handler, and replies() waits until enough lines
// with a given key have come in. Lines are not cleared between steps, so a case counts upwards:
// its second reply under a name is asked for as two. The controller, the device list and the
// stored settings belong to the process, so cases put back or set first what others depend on.
class ControlController : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KIVRUN_REQUIRE_NET_NAMESPACE();
        controller = ApiController::instance();
        // The controller lives as long as the process; the connection only
        // as long as this test (its context goes with the fixture).
        QObject::connect(controller, &ApiController::sendMsg, &listener,
                         [this](const QByteArray &line) { lines << line; });
        // Read after instance(), because in the first case the construction itself sets the
        // switch; an earlier read would save a value from before it, and TearDown would put that
        // one back.
        touchBefore = gTouchAble.load();
    }
    void TearDown() override
    {
        // The touch switch is the process's; a case that turns it leaves it
        // as the controller's construction set it.
        gTouchAble = touchBefore;
        // The adapter source and the driver queries are process-wide; left in place, the ones a
        // case installed would answer for the cases that run after it.
        HardInfoManager::resetAdapterTableSource();
        DriverSupportCheck::setSystemQueries(DriverSupportQueries());
    }

    // The reference stays valid when later fakes are added: the vector may move its pointers, but
    // each fake keeps its own place on the heap. A failed start is recorded with EXPECT, since
    // ASSERT cannot be used in a function that returns a value.
    FakeTextChannelReceiver &startFake(const char *address)
    {
        fakes.push_back(std::make_unique<FakeTextChannelReceiver>(QHostAddress(address)));
        EXPECT_TRUE(fakes.back()->start()) << fakes.back()->errorString().toStdString();
        return *fakes.back();
    }

    // The handler runs on this thread before run() returns, but a handler that starts a connection
    // job answers later, so results are fetched through replies().
    void run(ApiController::Handler handler, const QVariantMap &map)
    {
        (controller->*handler)(map, nullptr);
    }

    // The replies of that name, parsed, once `count` of them arrived.
    QList<QJsonObject> replies(const QString &name, int count = 1, int waitMs = 15000)
    {
        // On a time-out the list comes back shorter than asked, so callers check its size before
        // they index it. A few cases use that on purpose: they ask for one reply too many with a
        // short wait to show that nothing more arrives.
        QList<QJsonObject> found;
        waitUntil(
            [&]() {
                // Each poll scans all lines from the start again; without the clearing, a reply
                // found in one poll would be counted again in the next.
                found.clear();
                for (const QByteArray &line : lines) {
                    const QJsonObject object = parseJsonDocument(line).object();
                    // A reply is recognised by the presence of its key alone; the value under it,
                    // such as "N", plays no part.
                    if (object.contains(name)) {
                        found << object;
                    }
                }
                return found.size() >= count;
            },
            waitMs);
        return found;
    }

    ApiController *controller = nullptr;
    // Grows for the whole case and keeps the order of arrival, which is why replies can be told
    // apart by index.
    QList<QByteArray> lines;
    // Declared after the list it feeds, so it is destroyed first and the connection is cut while
    // the list still exists.
    QObject listener;
    bool touchBefore = false;
    std::vector<std::unique_ptr<FakeTextChannelReceiver>> fakes;
};

// Makes the process see one adapter for each given address, all with the same gateway. The lambda
// holds its own copy of the list, because it is called long after the argument is gone; TearDown
// removes it.
void useLocalAddresses(const QStringList &addresses)
{
    HardInfoManager::setAdapterTableSource([addresses]() -> std::optional<AdapterTable> {
        AdapterTable table;
        for (const QString &address : addresses) {
            AdapterRecord record;
            record.name = QStringLiteral("eth0");
            record.description = QStringLiteral("Ethernet adapter");
            record.type = 6;
            record.address = address;
            record.gateway = QStringLiteral("127.0.0.254");
            table.push_back(record);
        }
        return table;
    });
}

// No handler is called here: what is checked is the state that the controller's construction left
// behind. The touch comparison relies on the other cases putting the switch back in TearDown.
TEST_F(ControlController, ConstructionResetsTouchStoresNameAndVirtualAudio)
{
    EXPECT_FALSE(CastSettings::getClientName().isEmpty());
    EXPECT_LE(CastSettings::getClientName().size(), 13);
    // The fallback is a null string, so a setting that was never written fails the comparison
    // instead of passing by default.
    EXPECT_EQ(SettingsFiles::readSetting(QStringLiteral("virtual_audio_enable"), QString()),
              QStringLiteral("1"));
    EXPECT_EQ(gTouchAble.load(), InputSettings::isTouchBackEnabled());
}

// The line is compared byte by byte, not parsed: the line breaks of the indented JSON are gone but
// its four-space indents remain, and the one newline at the end marks where the reply stops. The
// size is checked without a wait, as this reply is sent during the call.
TEST_F(ControlController, ReplyLineIsTheIndentedFormOnOneLine)
{
    controller->dealCheckPasswordResult(1);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], QByteArray("{    \"replyCheckPassword\": \"N\",    \"result\": 1}\n"));
}

TEST_F(ControlController, VolumeIsStoredOnlyInRange)
{
    struct Case {
        QVariant volume;
        int result;
        int stored;
    };
    // A start value that none of the cases expects, so that storing 0 in the first one is a
    // visible change.
    CastSettings::setCastVolume(42);
    // The order matters, as each row builds on the one before. 0 and 100 are both accepted, so the
    // limits are inclusive; 101, -1 and a missing volume each give result 0 and leave the 100
    // stored by the second row.
    const Case cases[] = {
        {0, 1, 0}, {100, 1, 100}, {101, 0, 100}, {-1, 0, 100}, {QVariant(), 0, 100}};
    int count = 0;
    for (const Case &c : cases) {
        QVariantMap map{{QStringLiteral("setShareScreenVolume"), 1}};
        // An invalid variant stands for a command without the key, which is a different input from
        // a volume of 0.
        if (c.volume.isValid()) {
            map.insert(QStringLiteral("volume"), c.volume);
        }
        run(&ApiController::dealSetShareScreenVolume, map);
        const QList<QJsonObject> found = replies(QStringLiteral("replyShareScreenVolume"), ++count);
        ASSERT_EQ(found.size(), count);
        EXPECT_EQ(found.last().value(QStringLiteral("result")).toInt(), c.result)
            << c.volume.toString().toStdString();
        EXPECT_EQ(CastSettings::getCastVolume(), c.stored);
    }
}

TEST_F(ControlController, CheckPasswordRefusesBadArgumentsWithoutConnecting)
{
    auto &fake = startFake("127.0.0.61");
    fake.setAcceptedPasswords({QStringLiteral("right")});
    // An empty password for a reachable receiver and a malformed address are both answered with 0.
    // The connection count is checked before the first valid request, so it proves that neither
    // got as far as the fake.
    run(&ApiController::dealCheckPasswod,
        {{"checkPassword", 1}, {"IP", "127.0.0.61"}, {"password", ""}});
    run(&ApiController::dealCheckPasswod,
        {{"checkPassword", 1}, {"IP", "1.2.3"}, {"password", "x"}});
    ASSERT_EQ(replies(QStringLiteral("replyCheckPassword"), 2).size(), 2);
    EXPECT_EQ(fake.connectionCount(), 0);
    for (const QJsonObject &reply : replies(QStringLiteral("replyCheckPassword"), 2)) {
        EXPECT_EQ(reply.value(QStringLiteral("result")).toInt(), 0);
    }

    // The request format ends its lines with CR LF, so a line break inside the password would
    // split it in two. It is taken out before sending: "ri\r\nght" goes out as "right", which the
    // fake accepts.
    run(&ApiController::dealCheckPasswod,
        {{"checkPassword", 1}, {"IP", "127.0.0.61"}, {"password", "ri\r\nght"}});
    QList<QJsonObject> found = replies(QStringLiteral("replyCheckPassword"), 3);
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found.last().value(QStringLiteral("result")).toInt(), 1);
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(fake.requests()[0].raw, QByteArray("CHECKPASSWORD\r\nright\r\n\r\n"));

    // The reply can arrive before the job has wound up, and a command given while a job is busy
    // gets no reply at all. Without this wait the next check could be dropped, and the wait for a
    // fourth reply would run out.
    ASSERT_TRUE(waitUntil([&]() { return !controller->connectionJobs()->isBusy(); }));
    run(&ApiController::dealCheckPasswod,
        {{"checkPassword", 1}, {"IP", "127.0.0.61"}, {"password", "wrong"}});
    found = replies(QStringLiteral("replyCheckPassword"), 4);
    ASSERT_EQ(found.size(), 4);
    EXPECT_EQ(found.last().value(QStringLiteral("result")).toInt(), 0);
}

TEST_F(ControlController, ConnectByAddressReportsReachabilityAndPasswordNeed)
{
    auto &password = startFake("127.0.0.62");
    password.setServerInfo(R"({"name":"Hall","feature":"40"})");
    auto &open = startFake("127.0.0.63");
    open.setServerInfo(R"({"name":"Lab","feature":"0"})");
    auto &silent = startFake("127.0.0.64");
    silent.setSilent(true);
    struct Case {
        const char *ip;
        int result;
        const char *name;
    };
    // One row for each outcome: a receiver with feature "40" gives 2, one with feature "0" gives
    // 1, one that accepts the connection but stays silent still gives 1 with an empty name, and an
    // address where no fake listens gives 0.
    const Case cases[] = {{"127.0.0.62", 2, "Hall"},
                          {"127.0.0.63", 1, "Lab"},
                          {"127.0.0.64", 1, ""},
                          {"127.0.0.69", 0, ""}};
    int count = 0;
    for (const Case &c : cases) {
        // "IP" wins over "pincode".
        run(&ApiController::dealConnectDevice,
            {{"connectDevice", 1}, {"IP", c.ip}, {"pincode", "999929"}});
        const QList<QJsonObject> found = replies(QStringLiteral("replyConnectDevice"), ++count);
        ASSERT_EQ(found.size(), count) << c.ip;
        EXPECT_EQ(found.last().value(QStringLiteral("result")).toInt(), c.result) << c.ip;
        EXPECT_EQ(found.last().value(QStringLiteral("name")).toString(), QString(c.name));
        // The address is sent back only when the receiver was named by a code or PIN; here the
        // client gave it itself.
        EXPECT_FALSE(found.last().contains(QStringLiteral("IP")));
        ASSERT_TRUE(waitUntil([&]() { return !controller->connectionJobs()->isBusy(); }));
    }

    // With neither an address nor a PIN the command is still answered. Comparing the whole object
    // also shows that no "IP" key slips into the failure.
    run(&ApiController::dealConnectDevice, {{"connectDevice", 1}});
    const QList<QJsonObject> found = replies(QStringLiteral("replyConnectDevice"), ++count);
    ASSERT_EQ(found.size(), count);
    EXPECT_EQ(found.last(),
              QJsonObject({{"replyConnectDevice", "N"}, {"result", 0}, {"name", ""}}));
}

TEST_F(ControlController, CodesAndPinsResolveToTheirReceiver)
{
    auto &coded = startFake("127.0.0.65"); // the address that ABTHDVHM names
    coded.setAcceptedPasswords({QStringLiteral("abthdvhm")});
    coded.setServerInfo(R"({"name":"Coded","feature":"0"})");
    useLocalAddresses({QStringLiteral("127.0.0.5")});
    auto &pinned = startFake("127.0.0.70"); // PIN 999929 names x.x.0.70
    pinned.setAcceptedPasswords({QStringLiteral("999929")});
    pinned.setServerInfo(R"({"name":"Pinned","feature":"0"})");

    // A code is accepted in the "IP" field and in lower case. The reply carries the address it
    // resolved to, as the client could not know it.
    run(&ApiController::dealConnectDevice, {{"connectDevice", 1}, {"IP", "abthdvhm"}});
    QList<QJsonObject> found = replies(QStringLiteral("replyConnectDevice"), 1);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(
        found[0],
        QJsonObject(
            {{"replyConnectDevice", "N"}, {"result", 1}, {"IP", "127.0.0.65"}, {"name", "Coded"}}));
    // The code itself is sent to the receiver as the first argument. value(0) gives an empty entry
    // when no request came, so that case fails the check instead of reading past the end.
    EXPECT_EQ(coded.requests().value(0).arguments.value(0), QByteArray("abthdvhm"));
    ASSERT_TRUE(waitUntil([&]() { return !controller->connectionJobs()->isBusy(); }));

    run(&ApiController::dealConnectDevice, {{"connectDevice", 1}, {"IP", "abthdvh"}});
    found = replies(QStringLiteral("replyConnectDevice"), 2);
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[1].value(QStringLiteral("IP")).toString(), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(found[1].value(QStringLiteral("result")).toInt(), 0);

    run(&ApiController::dealConnectDevice, {{"connectDevice", 1}, {"pincode", "999929"}});
    found = replies(QStringLiteral("replyConnectDevice"), 3);
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[2].value(QStringLiteral("IP")).toString(), QStringLiteral("127.0.0.70"));
    EXPECT_EQ(found[2].value(QStringLiteral("result")).toInt(), 1);
    EXPECT_EQ(found[2].value(QStringLiteral("name")).toString(), QStringLiteral("Pinned"));
}

TEST_F(ControlController, RequestDuringARunningJobChangesNothingAndGetsNoReply)
{
    auto &silent = startFake("127.0.0.71");
    // A receiver that does not answer keeps the first job open long enough for the second command
    // to meet it.
    silent.setSilent(true);
    auto &other = startFake("127.0.0.72");
    run(&ApiController::dealConnectDevice, {{"connectDevice", 1}, {"IP", "127.0.0.71"}});
    // Waits until the first job has really connected, so the second command certainly falls inside
    // it.
    ASSERT_TRUE(waitUntil([&]() { return silent.connectionCount() == 1; }));
    run(&ApiController::dealConnectDevice, {{"connectDevice", 1}, {"IP", "127.0.0.72"}});
    const QList<QJsonObject> found = replies(QStringLiteral("replyConnectDevice"), 1);
    ASSERT_EQ(found.size(), 1);
    ASSERT_TRUE(waitUntil([&]() { return !controller->connectionJobs()->isBusy(); }));
    // Asks for a second reply that must not come: after 500 ms the one reply of the first job is
    // still alone. The job has ended by then, so the second command was dropped, not put off.
    EXPECT_EQ(replies(QStringLiteral("replyConnectDevice"), 2, 500).size(), 1);
    EXPECT_EQ(found[0].value(QStringLiteral("result")).toInt(), 1); // reachable, no information
    EXPECT_EQ(controller->connectionJobs()->lastTargetIp(), QStringLiteral("127.0.0.71"));
    EXPECT_EQ(other.connectionCount(), 0);
}

TEST_F(ControlController, DeviceListIsInNameOrderAndPrunedWhenStale)
{
    run(&ApiController::dealGetDeviceList, {{"getDeviceList", 1}});
    QList<QJsonObject> found = replies(QStringLiteral("replyGetDeviceList"), 1);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].value(QStringLiteral("length")).toInt(), 0);
    EXPECT_EQ(found[0].value(QStringLiteral("data")).toArray(), QJsonArray());

    DevicesManager *devices = DevicesManager::instance();
    // Ten minutes keep the automatic check out of the way, so that the calls of
    // clearUselessDevices() below alone decide when a window ends.
    devices->setStaleIntervalMs(600000);
    // Reported with Zulu first but listed with Alpha first, so the order comes from the names and
    // not from the arrival.
    devices->updateDeviceList(std::make_shared<DiscoveredDeviceList>(
        DiscoveredDeviceList{{"Zulu", "127.0.0.90", "0x1"}, {"Alpha", "127.0.0.91", "0x1"}}));
    run(&ApiController::dealGetDeviceList, {{"getDeviceList", 1}});
    found = replies(QStringLiteral("replyGetDeviceList"), 2);
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[1].value(QStringLiteral("length")).toInt(), 2);
    EXPECT_EQ(found[1].value(QStringLiteral("data")).toArray(),
              QJsonArray({QJsonObject{{"name", "Alpha"}, {"ip", "127.0.0.91"}},
                          QJsonObject{{"name", "Zulu"}, {"ip", "127.0.0.90"}}}));

    // A new name moves the receiver to its new place; one missing from a
    // whole window goes at the check after it.
    devices->updateDeviceList(std::make_shared<DiscoveredDeviceList>(
        DiscoveredDeviceList{{"Beta", "127.0.0.90", "0x1"}}));
    // Alpha is missing from the latest report but was in an earlier one of the same window, so
    // this check keeps it. It goes at the next check, whose window holds only a report of
    // 127.0.0.90. That address was renamed in place from Zulu to Beta, not listed twice.
    devices->clearUselessDevices();
    int length = 0;
    QJsonArray data;
    devices->getDeviceList(&length, &data);
    EXPECT_EQ(data, QJsonArray({QJsonObject{{"name", "Alpha"}, {"ip", "127.0.0.91"}},
                                QJsonObject{{"name", "Beta"}, {"ip", "127.0.0.90"}}}));
    devices->updateDeviceList(std::make_shared<DiscoveredDeviceList>(
        DiscoveredDeviceList{{"Beta", "127.0.0.90", "0x1"}}));
    devices->clearUselessDevices();
    data = QJsonArray();
    devices->getDeviceList(&length, &data);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(data, QJsonArray({QJsonObject{{"name", "Beta"}, {"ip", "127.0.0.90"}}}));
    // From here the list must empty itself without a call from the test. The count starts at -1 so
    // that a call which writes nothing is not taken for an empty list.
    devices->setStaleIntervalMs(100);
    EXPECT_TRUE(waitUntil([&]() {
        int n = -1;
        devices->getDeviceList(&n, nullptr);
        return n == 0;
    }));
}

// However many receivers a LAN announces, the service lists kMaxDevices.
TEST_F(ControlController, DeviceListHoldsAtMostItsCap)
{
    DevicesManager *devices = DevicesManager::instance();
    devices->setStaleIntervalMs(600000);
    auto flood = std::make_shared<DiscoveredDeviceList>();
    for (int i = 0; i < DevicesManager::kMaxDevices + 50; ++i) {
        flood->append({QStringLiteral("R%1").arg(i),
                       QStringLiteral("10.4.%1.%2").arg(i / 200).arg(i % 200),
                       QStringLiteral("0x1")});
    }
    devices->updateDeviceList(flood);
    int length = 0;
    devices->getDeviceList(&length, nullptr);
    EXPECT_EQ(length, DevicesManager::kMaxDevices);
    // Two checks without reports give everything back.
    devices->clearUselessDevices();
    // The first check only closes the window in which the flood was reported; this one closes a
    // window without reports, and that removes the entries.
    devices->clearUselessDevices();
    devices->getDeviceList(&length, nullptr);
    EXPECT_EQ(length, 0);
    // The device list outlives the case, so the normal interval is put back for the cases that
    // follow.
    devices->setStaleIntervalMs(DevicesManager::kStaleIntervalMs);
}

TEST_F(ControlController, SimpleSettingsCommands)
{
    run(&ApiController::dealSetClientName, {{"setClientName", 1}, {"name", "Desk 7"}});
    // Without a name the command is refused with 0, and the name read back below is still the
    // "Desk 7" of the accepted one.
    run(&ApiController::dealSetClientName, {{"setClientName", 1}});
    run(&ApiController::dealGetClientName, {{"getClientName", 1}});
    QList<QJsonObject> names = replies(QStringLiteral("replySetClientName"), 2);
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names[0].value(QStringLiteral("result")).toInt(), 1);
    EXPECT_EQ(names[1].value(QStringLiteral("result")).toInt(), 0);
    EXPECT_EQ(replies(QStringLiteral("replyGetClientName")).value(0).value("name").toString(),
              QStringLiteral("Desk 7"));

    run(&ApiController::dealSetShareScreenTouchable,
        {{"setShareScreenTouchable", 1}, {"touchAble", false}});
    EXPECT_FALSE(gTouchAble.load());
    run(&ApiController::dealSetShareScreenTouchable, {{"setShareScreenTouchable", 1}});
    EXPECT_FALSE(gTouchAble.load());
    const QList<QJsonObject> touch = replies(QStringLiteral("replySetShareScreenTouchable"), 2);
    ASSERT_EQ(touch.size(), 2);
    EXPECT_EQ(touch[0].value(QStringLiteral("result")).toInt(), 1);
    EXPECT_EQ(touch[1].value(QStringLiteral("result")).toInt(), 0);

    run(&ApiController::dealGetShareScreenState, {{"getShareScreenState", 1}});
    // value(0) of an empty list is an empty object, so a reply that never came shows up as failed
    // comparisons and not as a crash.
    const QJsonObject state = replies(QStringLiteral("replyShareScreenState")).value(0);
    EXPECT_EQ(state.value(QStringLiteral("sharing")), QJsonValue(false));
    EXPECT_EQ(state.value(QStringLiteral("touchAble")), QJsonValue(false));
    EXPECT_EQ(state.value(QStringLiteral("supportExtendScreen")), QJsonValue(true));
    // Whether the driver is installed depends on the machine, so only the type of the answer is
    // checked.
    EXPECT_TRUE(state.value(QStringLiteral("installExtendScreenDrive")).isBool());
    EXPECT_EQ(state.value(QStringLiteral("volume")).toInt(), CastSettings::getCastVolume());

    run(&ApiController::dealGetExtraInfo, {{"getExtraInfo", 1}, {"IP", "1.2.3"}});
    EXPECT_EQ(replies(QStringLiteral("replyGetExtraInfo")).value(0),
              QJsonObject({{"replyGetExtraInfo", "N"}, {"result", 0}, {"extraInfo", ""}}));
}

TEST_F(ControlController, ExtraInfoComesFromTheServerInformation)
{
    auto &fake = startFake("127.0.0.73");
    // The JSON text holds room "4" with escaped quotes; the reply has room 4, so quotes inside the
    // value are dropped on the way to the client.
    fake.setServerInfo(R"({"name":"X","feature":"0","extraInfo":"room \"4\""})");
    run(&ApiController::dealGetExtraInfo, {{"getExtraInfo", 1}, {"IP", "127.0.0.73"}});
    EXPECT_EQ(replies(QStringLiteral("replyGetExtraInfo")).value(0),
              QJsonObject({{"replyGetExtraInfo", "N"}, {"result", 1}, {"extraInfo", "room 4"}}));
}

TEST_F(ControlController, ShareCommandsWithoutAShare)
{
    // Stands in for the real system query and reports version 10.0.15062, so that the answer to
    // the extended-screen start below does not depend on the machine running the test.
    DriverSupportCheck::setSystemQueries(
        DriverSupportQueries{nullptr,
                             [](unsigned *major, unsigned *minor, unsigned *build) {
                                 *major = 10;
                                 *minor = 0;
                                 *build = 15062;
                             },
                             nullptr});
    // Set to 1 beforehand so that the check after the two failed starts can show that they left
    // the stored choice alone.
    CastSettings::setExtendScreenEnable(1);
    run(&ApiController::dealStartShareScreen,
        {{"startShareScreen", 1}, {"IP", "127.0.0.74"}, {"extendScreen", true}});
    run(&ApiController::dealStartShareScreen, {{"startShareScreen", 1}});
    // The start asking for the extended screen is refused with 4, the one without an address with
    // 0; with no share begun, the controller must not report that it is sharing.
    const QList<QJsonObject> start = replies(QStringLiteral("replyStartShareScreen"), 2);
    ASSERT_EQ(start.size(), 2);
    EXPECT_EQ(start[0].value(QStringLiteral("result")).toInt(), 4);
    EXPECT_EQ(start[1].value(QStringLiteral("result")).toInt(), 0);
    EXPECT_EQ(CastSettings::isExtendScreenEnabled(), 1);
    EXPECT_FALSE(controller->isSharing());

    run(&ApiController::dealPauseShareScreen, {{"pauseShareScreen", 1}});
    run(&ApiController::dealResumeShareScreen, {{"resumeShareScreen", 1}});
    EXPECT_EQ(replies(QStringLiteral("replyPauseShareScreen")).value(0).value("result").toInt(),
              -1);
    EXPECT_EQ(replies(QStringLiteral("replyResumeShareScreen")).value(0).value("result").toInt(),
              -1);

    // No command asked for this reply: a mirror stopped by the receiver is told under the name of
    // the start reply with result 3, which makes it the third one in the list.
    controller->updateLayoutStatus(ServerStopMirror);
    EXPECT_EQ(replies(QStringLiteral("replyStartShareScreen"), 3).value(2).value("result").toInt(),
              3);
    // Stopping without a share counts as success, whereas pausing and resuming without one give
    // -1.
    run(&ApiController::dealStopShareScreen, {{"stopShareScreen", 1}});
    EXPECT_EQ(replies(QStringLiteral("replyStopShareScreen")).value(0).value("result").toInt(), 1);
}

TEST_F(ControlController, TitleReachesALaterViewerButTheIconDoesNot)
{
    ASSERT_TRUE(TestHub::useLoopbackHub());
    // The controller makes its viewer once and keeps it for the process: a
    // case run again (or after another that opened it) finds it made, and
    // the bad address must not start it.
    desktop_preview_v2 *const earlier = controller->viewer();
    run(&ApiController::dealSetTVMirrorTitle, {{"setTVMirrorTitle", 1}, {"title", "Room 4"}});
    run(&ApiController::dealSetTVMirrorIcon, {{"setTVMirrorIcon", 1}, {"icon", ":/no/such.png"}});
    run(&ApiController::dealStartTVMirror, {{"startTVMirror", 1}, {"IP", "1.2.3"}});
    // Lets queued work run first, so that a viewer started by the malformed address would already
    // show in the checks below.
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->viewer(), earlier);
    if (earlier) {
        EXPECT_FALSE(earlier->isPreviewing());
    }
    run(&ApiController::dealStartTVMirror, {{"startTVMirror", 1}, {"IP", "127.0.0.75"}});
    // The viewer need not exist yet when the handler returns, so the title is read only once it
    // does. It must carry the title that was set before the start.
    ASSERT_TRUE(waitUntil([&]() { return controller->viewer() != nullptr; }));
    EXPECT_EQ(controller->viewer()->windowTitle(), QStringLiteral("Room 4"));
    EXPECT_TRUE(tvMirrorIconPath.isEmpty());
    // With the viewer open, a new title takes effect within the call itself; the next line reads
    // it without running the event loop.
    run(&ApiController::dealSetTVMirrorTitle, {{"setTVMirrorTitle", 1}, {"title", "Room 5"}});
    EXPECT_EQ(controller->viewer()->windowTitle(), QStringLiteral("Room 5"));
    run(&ApiController::dealStopTVMirror, {{"stopTVMirror", 1}});
    EXPECT_TRUE(waitUntil([&]() { return !controller->viewer()->isPreviewing(); }));
}

// Adds a moderator server to the fixture and points the moderator channel at it, for cases that
// need the other end of that channel.
class ControlChannel : public ControlController
{
protected:
    void SetUp() override
    {
        ControlController::SetUp();
        ASSERT_TRUE(moderator.start());
        // The channel looks up its port under "57395"; this maps that entry to the port the fake
        // listens on. It has to follow start(), so that port() gives the port in use.
        socketPortTool::instance()->pausePortJson(
            QStringLiteral(R"({"hasChanged":true,"ports":{"57395":%1}})").arg(moderator.port()));
    }
    FakeModeratorServer moderator{QHostAddress(QStringLiteral("127.0.0.76"))};
};

TEST_F(ControlChannel, OpenRequestReportAndDisconnect)
{
    run(&ApiController::dealStartControlServer, {{"startControlServer", 1}, {"IP", "1.2.3"}});
    EXPECT_EQ(replies(QStringLiteral("replyStartControlServer")).value(0).value("result").toInt(),
              4);
    // With no channel open there is nobody to ask, so the answer is -1 at once.
    run(&ApiController::dealControlServerRequestCast, {{"controlServerRequestCast", 1}});
    EXPECT_EQ(
        replies(QStringLiteral("replyControlServerRequestCast")).value(0).value("result").toInt(),
        -1);

    run(&ApiController::dealStartControlServer, {{"startControlServer", 1}, {"IP", "127.0.0.76"}});
    const QList<QJsonObject> started = replies(QStringLiteral("replyStartControlServer"), 2);
    ASSERT_EQ(started.size(), 2);
    EXPECT_EQ(started[1].value(QStringLiteral("result")).toInt(), 1);
    // Opening the channel also sends a first state report. The receiver has told nothing so far,
    // so the screen count is still -1.
    const QList<QJsonObject> state = replies(QStringLiteral("replyControlServerState"), 1);
    ASSERT_EQ(state.size(), 1);
    EXPECT_EQ(state[0].value(QStringLiteral("state")).toInt(), 0);
    EXPECT_EQ(state[0].value(QStringLiteral("maxCastScreen")).toInt(), -1);

    // The type is not passed on as given: a request with 9 reaches the moderator as requestCast 7.
    run(&ApiController::dealControlServerRequestCast,
        {{"controlServerRequestCast", 1}, {"type", 9}});
    ASSERT_TRUE(moderator.waitFor(
        [](const QList<QByteArray> &received) {
            for (const QByteArray &line : received) {
                // Lines without the key read as 0 and are passed over, so other traffic on the
                // channel, such as heartbeats, does not disturb the search.
                if (parseJsonDocument(line).object().value("requestCast").toInt() == 7) {
                    return true;
                }
            }
            return false;
        },
        10000));
    // The client gets its reply only after the receiver has answered. It is the second under this
    // name, after the -1 from before the channel was open.
    moderator.pushLine(R"({"replyCastRequest":1})");
    const QList<QJsonObject> cast = replies(QStringLiteral("replyControlServerRequestCast"), 2);
    ASSERT_EQ(cast.size(), 2);
    EXPECT_EQ(cast[1].value(QStringLiteral("result")).toInt(), 1);

    // The first reports are only kept; later changes are told.
    moderator.pushLine(R"({"multiScreen":1,"deviceName":"Hall"})");
    // Waits until the controller has taken in the name; otherwise the quiet 500 ms that follow
    // could merely mean that the line had not arrived yet.
    ASSERT_TRUE(waitUntil([&]() { return controller->serverNameReported() == "Hall"; }));
    EXPECT_EQ(replies(QStringLiteral("replyControlServerState"), 2, 500).size(), 1);
    // The change from 1 to 2 screens is reported as state 2 with the new count, and the change of
    // name further down as state 1 with the new name.
    moderator.pushLine(R"({"multiScreen":2})");
    QList<QJsonObject> reports = replies(QStringLiteral("replyControlServerState"), 2);
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[1].value(QStringLiteral("state")).toInt(), 2);
    EXPECT_EQ(reports[1].value(QStringLiteral("maxCastScreen")).toInt(), 2);
    moderator.pushLine(R"({"deviceName":"Hall 2"})");
    reports = replies(QStringLiteral("replyControlServerState"), 3);
    ASSERT_EQ(reports.size(), 3);
    EXPECT_EQ(reports[2].value(QStringLiteral("state")).toInt(), 1);
    EXPECT_EQ(reports[2].value(QStringLiteral("serverName")).toString(), QStringLiteral("Hall 2"));

    run(&ApiController::dealDisconnectDevice, {{"disconnectDevice", 1}});
    EXPECT_EQ(replies(QStringLiteral("replyDisconnectDevice")).value(0).value("result").toInt(), 1);
    EXPECT_EQ(controller->controlChannel(), nullptr);
    // The controller has already let go of the channel here, yet the moderator must still receive
    // the "disconnect" line, so the goodbye is not lost when the channel closes.
    EXPECT_TRUE(moderator.waitFor(
        [](const QList<QByteArray> &received) {
            for (const QByteArray &line : received) {
                if (parseJsonDocument(line).object().contains("disconnect")) {
                    return true;
                }
            }
            return false;
        },
        10000));
}

} // namespace
