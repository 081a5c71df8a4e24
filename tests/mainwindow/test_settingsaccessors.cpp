// The main window's settings accessors against real INI files: what a stored
// text reads as, the defaults of missing keys, the pinned receiver and the two
// toggle slots.

#include "core/inputsettings.h"
#include "core/settingsfiles.h"
#include "mainwindow/ovelaclientmain.h"
#include "session/audioutils.h"
#include "tests/mainwindow/settingsfixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <thread>

// Lives outside the unnamed namespace because GoogleTest finds it by argument-dependent lookup on
// PinnedReceiver. With it, a failed comparison in PinnedReceiverTexts prints the four members as
// readable text instead of raw bytes.
void PrintTo(const PinnedReceiver &pinned, std::ostream *out)
{
    *out << "{" << pinned.ip.toStdString() << ", " << pinned.mac.toStdString() << ", "
         << pinned.sn.toStdString() << ", " << pinned.name.toStdString() << "}";
}

namespace
{

// Every test starts without settings files, so a key reads as its default until the test itself
// writes it. Only the files are reset: process-wide state such as gTouchAble has to be put back by
// the test that changes it.
class SettingsAccessors : public ::testing::Test
{
protected:
    // Clearing beforehand as well covers files left by a run that ended before its TearDown.
    void SetUp() override { removeSettingsFiles(); }
    void TearDown() override { removeSettingsFiles(); }
};

} // namespace

// Nothing may be written before these reads, since they depend on the empty state that SetUp
// leaves.
TEST_F(SettingsAccessors, MissingKeysReadAsTheirDefaults)
{
    EXPECT_TRUE(OvelaClientMain::getComplexNetworkSupport());
    EXPECT_EQ(OvelaClientMain::getDesktopShortcut(), 1);
    EXPECT_EQ(OvelaClientMain::getInvateCastAutoAccept(), 1);
    EXPECT_EQ(OvelaClientMain::getTouchBackEnable(), 1);
    EXPECT_EQ(OvelaClientMain::getPauseCastShortcut(), QStringLiteral("Ctrl+P"));
}

// What a stored text reads as, through the getter the main window offers.
TEST_F(SettingsAccessors, StoredTextsReadAsTheTableSays)
{
    // QVariant lets one table hold getters with different result types. A stored "abc" reads as
    // off or 0, not as the default of 1 or true that a missing key gives. A stored 2 reads as
    // false for complex_network_support, while touch_back_enable hands the 2 back unchanged.
    struct Case {
        const char *key;
        QVariant stored;
        std::function<QVariant()> read;
        QVariant expected;
    } cases[] = {
        {"complex_network_support", 2, [] { return OvelaClientMain::getComplexNetworkSupport(); },
         false},
        {"complex_network_support", 1, [] { return OvelaClientMain::getComplexNetworkSupport(); },
         true},
        {"complex_network_support", "abc",
         [] { return OvelaClientMain::getComplexNetworkSupport(); }, false},
        {"DesktopShortcut", "abc", [] { return OvelaClientMain::getDesktopShortcut(); }, 0},
        {"DesktopShortcut", 7, [] { return OvelaClientMain::getDesktopShortcut(); }, 7},
        {"invate_cast_auto_accept", "abc",
         [] { return OvelaClientMain::getInvateCastAutoAccept(); }, 0},
        {"invate_cast_auto_accept", 0, [] { return OvelaClientMain::getInvateCastAutoAccept(); },
         0},
        {"touch_back_enable", "abc", [] { return OvelaClientMain::getTouchBackEnable(); }, 0},
        {"touch_back_enable", 2, [] { return OvelaClientMain::getTouchBackEnable(); }, 2},
    };
    // The files are not cleared between rows; each row overwrites its own key before reading it.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored.toString().toStdString());
        SettingsFiles::writeSetting(QLatin1String(c.key), c.stored);
        EXPECT_EQ(c.read(), c.expected);
    }
}

// A key that is present but empty falls back just as a missing one does. The second write shows
// that a non-empty text comes back as stored, so the getter is not simply returning a constant.
TEST_F(SettingsAccessors, AnEmptyPauseShortcutReadsAsCtrlP)
{
    SettingsFiles::writeKivrun(QStringLiteral("/other/PauseCastShortcut"), QString());
    EXPECT_EQ(OvelaClientMain::getPauseCastShortcut(), QStringLiteral("Ctrl+P"));
    SettingsFiles::writeKivrun(QStringLiteral("/other/PauseCastShortcut"),
                               QStringLiteral("Alt+F9"));
    EXPECT_EQ(OvelaClientMain::getPauseCastShortcut(), QStringLiteral("Alt+F9"));
}

// Every setter lands in the key (and the file) that its readers use.
TEST_F(SettingsAccessors, SettersWriteTheirKeys)
{
    OvelaClientMain::setClientName(QStringLiteral("Room PC"));
    OvelaClientMain::setLanguage(QStringLiteral("ja"));
    OvelaClientMain::setDesktopShortcut(5);
    OvelaClientMain::setDualScreenMirrorEnable(1);
    OvelaClientMain::setHardwareEncode(0);
    OvelaClientMain::setInvateCastAutoAccept(0);
    OvelaClientMain::setExtendScreenEnable(1);
    OvelaClientMain::setTouchBackEnable(0);
    OvelaClientMain::setTvmirrorCrossNetworkMode(0);
    OvelaClientMain::setVirtualAudioEnable(0);
    OvelaClientMain::setComplexNetworkSupport(0);
    OvelaClientMain::setSettingsValue(QStringLiteral("/other/volume"), QStringLiteral("35"));

    // Reads the stored value directly instead of through the getters, so a getter's fallback can't
    // hide a setter that wrote nothing: that key would read "unset". Comparing as text avoids
    // depending on the type the store returns.
    const auto setting = [](const char *key) {
        return SettingsFiles::readSetting(QLatin1String(key), QStringLiteral("unset")).toString();
    };
    // The client name is read back through readKivrun, unlike the keys below, which go through
    // readSetting.
    EXPECT_EQ(SettingsFiles::readKivrun(QStringLiteral("client_name"), QString()).toString(),
              QStringLiteral("Room PC"));
    EXPECT_EQ(setting("language"), QStringLiteral("ja"));
    EXPECT_EQ(setting("DesktopShortcut"), QStringLiteral("5"));
    EXPECT_EQ(setting("dual_screen_mirror_enable"), QStringLiteral("1"));
    EXPECT_EQ(setting("HardwareEncode"), QStringLiteral("0"));
    EXPECT_EQ(setting("invate_cast_auto_accept"), QStringLiteral("0"));
    EXPECT_EQ(setting("extend_screen_enable"), QStringLiteral("1"));
    EXPECT_EQ(setting("touch_back_enable"), QStringLiteral("0"));
    EXPECT_EQ(setting("tvmirror_cross_network_mode"), QStringLiteral("0"));
    EXPECT_EQ(setting("virtual_audio_enable"), QStringLiteral("0"));
    EXPECT_EQ(setting("complex_network_support"), QStringLiteral("0"));
    // Written above as "/other/volume": the leading slash makes no difference to which key is
    // meant.
    EXPECT_EQ(setting("other/volume"), QStringLiteral("35"));
    EXPECT_EQ(isVirtualAudioEnabled(), 0);
}

// Nothing is cached: a value written on a worker thread is read on this one.
TEST_F(SettingsAccessors, AWriteOnOneThreadIsSeenOnAnother)
{
    std::thread writer([] {
        OvelaClientMain::setComplexNetworkSupport(0);
        OvelaClientMain::setDesktopShortcut(3);
    });
    // Joining first guarantees that both writes have finished before this thread reads.
    writer.join();
    EXPECT_FALSE(OvelaClientMain::getComplexNetworkSupport());
    EXPECT_EQ(OvelaClientMain::getDesktopShortcut(), 3);
    // This thread has already read the value 0, so a copy kept from that read would show up here
    // as a stale false.
    std::thread rewriter([] { OvelaClientMain::setComplexNetworkSupport(1); });
    rewriter.join();
    EXPECT_TRUE(OvelaClientMain::getComplexNetworkSupport());
}

TEST_F(SettingsAccessors, PinnedReceiverTexts)
{
    const PinnedReceiver cleared;
    // The "object" row shows the clean-up: spaces around the ip are trimmed, and the mac
    // "aa-bb-cc-dd-ee-0f" becomes "AA:BB:CC:DD:EE:0F". A member that is absent or not a string,
    // such as the number 7 for sn, reads as empty without spoiling the others. Text that is not a
    // complete JSON object clears everything, even an array holding a valid object.
    struct Case {
        const char *label;
        QString stored;
        PinnedReceiver expected;
    } cases[] = {
        {"object",
         QStringLiteral(
             R"({"ip":" 10.0.0.5 ","mac":"aa-bb-cc-dd-ee-0f","sn":"SN1","name":"Hall"})"),
         {QStringLiteral("10.0.0.5"), QStringLiteral("AA:BB:CC:DD:EE:0F"), QStringLiteral("SN1"),
          QStringLiteral("Hall")}},
        {"missing members",
         QStringLiteral(R"({"ip":"10.0.0.6","sn":7})"),
         {QStringLiteral("10.0.0.6"), QString(), QString(), QString()}},
        {"array", QStringLiteral(R"([{"ip":"10.0.0.5"}])"), cleared},
        {"not json", QStringLiteral("ip=10.0.0.5"), cleared},
        {"blank", QStringLiteral("   "), cleared},
        {"truncated", QStringLiteral(R"({"ip":"10.0.0.5")"), cleared},
    };
    // One window serves all rows, so the "[]" load at the end of each pass also keeps one row's
    // receiver from carrying over into the next.
    OvelaClientMain window;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        SettingsFiles::writeKivrun(QStringLiteral("/other/pinnedAssociation"), c.stored);
        window.loadPinnedReceiver();
        EXPECT_EQ(window.pinnedReceiver(), c.expected);
        // A second read replaces all four members.
        SettingsFiles::writeKivrun(QStringLiteral("/other/pinnedAssociation"),
                                   QStringLiteral("[]"));
        window.loadPinnedReceiver();
        EXPECT_EQ(window.pinnedReceiver(), cleared);
    }
}

// The stored setting and the gTouchAble flag must change together, so both are checked after each
// call.
TEST_F(SettingsAccessors, EnableTouchBackFlipsTheSettingAndTheSwitch)
{
    OvelaClientMain window;
    // Matches the flag to the missing key's value of 1, so the first call has to turn both off.
    gTouchAble.store(true);
    window.enableTouchBack(); // missing key reads 1
    EXPECT_EQ(OvelaClientMain::getTouchBackEnable(), 0);
    EXPECT_FALSE(gTouchAble.load());
    window.enableTouchBack();
    EXPECT_EQ(OvelaClientMain::getTouchBackEnable(), 1);
    EXPECT_TRUE(gTouchAble.load());
    // Going from 2 to 0 shows that the toggle switches off any non-zero value; it does not compare
    // with 1 or subtract from it.
    OvelaClientMain::setTouchBackEnable(2); // any value but 0 counts as on
    window.enableTouchBack();
    EXPECT_EQ(OvelaClientMain::getTouchBackEnable(), 0);
    EXPECT_FALSE(gTouchAble.load());
    // The flag is false by now and outlives this test, and TearDown removes only files, so it is
    // set back to true for later tests.
    gTouchAble.store(true);
}

// Two calls take the setting from its default of 1 to 0 and back to 1, read through
// isVirtualAudioEnabled rather than a getter of the window.
TEST_F(SettingsAccessors, EnableVirtualSoundFlipsTheSetting)
{
    OvelaClientMain window;
    // The driver installation reports false here, and the toggle below is expected to change the
    // setting all the same.
    EXPECT_FALSE(window.installVirtualAudioDriver());
    window.enableVirtualSound(); // missing key reads 1
    EXPECT_EQ(isVirtualAudioEnabled(), 0);
    window.enableVirtualSound();
    EXPECT_EQ(isVirtualAudioEnabled(), 1);
}
