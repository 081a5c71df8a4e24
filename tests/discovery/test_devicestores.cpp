// The connection statistics and the typed-address history: their stored
// forms in "Kivrun.ini", read back as the next start reads them.

#include "core/settingsfiles.h"
#include "discovery/deviceconnectstats.h"
#include "discovery/epochclock.h"
#include "discovery/ipconnectdatahelper.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace
{

constexpr qint64 kNow = 1700000000000; // a fixed "now" for every test
// Taken from the class instead of written out, so the boundary cases below move with the recency
// window if that is changed. kHour divides it by 24 to get a time well inside the window.
constexpr qint64 kDay = DeviceConnectStats::kRecentMs;
constexpr qint64 kHour = kDay / 24;

// The tests write and read the raw text under these two keys, past the classes that own it. They
// have to match the keys those classes use, or a round trip would look at a value nobody wrote.
const QString kStatsKey = QStringLiteral("/other/deviceConnectStats");
const QString kHistoryKey = QStringLiteral("/other/ipConnectData");

// Gives each test a clock it can set. It clears neither the settings file nor the history
// singleton, so a test that depends on stored text or on the history list first puts in the state
// it needs.
class StoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The lambda reads m_now at each call, so a test moves time by assigning to the member. It
        // holds a pointer to the fixture, which is destroyed after the test; TearDown therefore
        // has to reset the clock, or a later call would read a dead object.
        EpochClock::setSource([this] { return m_now; });
    }
    void TearDown() override { EpochClock::reset(); }

    qint64 m_now = kNow;
};

// Returns the text as stored, without parsing it, so that spacing and member order can be checked.
// A missing key gives an empty string.
QString storedStats()
{
    return SettingsFiles::readKivrun(kStatsKey, QString()).toString();
}

// The history is made once per process, reading the stored text at its
// first use as the client does; a process of its own (this program again,
// for this case alone) makes it, whatever ran before in this one.
TEST_F(StoreTest, HistoryIsReadFromTheFileWhenFirstUsed)
{
    // This style starts the program again and runs this test from its beginning in the child. A
    // plain fork would copy a singleton that an earlier test had already made, and the first read
    // could not be observed.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this line as well, before its first call of instance(), so the text is in
    // place when the history is made. "^" parts the records and "&" the three fields address, name
    // and time.
    SettingsFiles::writeKivrun(kHistoryKey, QStringLiteral("10.0.0.1&One&5^10.0.0.2&Two&6"));
    // The block runs in the child, while the parent sees just its exit code and stderr. The
    // results are therefore kept as booleans and printed, which shows which half failed. The size
    // is tested first, so that the && chain does not index a short list. std::_Exit runs no exit
    // handlers, hence the explicit flush before it.
    EXPECT_EXIT(
        {
            const QList<IPConnectData> list = IPConnectDataHelper::instance()->connectDataList();
            const bool read = list.size() == 2 && list[0].ip == QStringLiteral("10.0.0.1") &&
                              list[1].name == QStringLiteral("Two") && list[1].time == 6;
            // A later change of the file is not read again.
            SettingsFiles::writeKivrun(kHistoryKey, QString());
            const bool readOnce = IPConnectDataHelper::instance()->connectDataList().size() == 2;
            std::fprintf(stderr, "read: %d, read once: %d\n", int(read), int(readOnce));
            std::fflush(stderr);
            std::_Exit(read && readOnce ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "read: 1, read once: 1");
}

TEST_F(StoreTest, StatsParseTable)
{
    // Fractions are treated differently by member: the time 1234.9 is cut to 1234, but the count
    // 2.5 is no whole number and becomes 0. A time of 1e300 is held at the largest qint64, since
    // casting such a double directly is undefined in C++. Text that is not a JSON array gives an
    // empty table, whereas a bad member inside an object costs just that member.
    struct Case {
        const char *label;
        const char *text;
        int entries;
        const char *ip; // the entry checked, when entries > 0
        qint64 lastMs;
        qint32 count;
        const char *name;
    } cases[] = {
        {"empty", "", 0, nullptr, 0, 0, nullptr},
        {"blank", "  \n ", 0, nullptr, 0, 0, nullptr},
        {"syntax error", "[{\"ip\":\"1.2.3.4\"", 0, nullptr, 0, 0, nullptr},
        {"object instead of array", "{\"ip\":\"1.2.3.4\",\"successCount\":3}", 0, nullptr, 0, 0,
         nullptr},
        {"fractional count and time",
         "[{\"ip\":\"1.2.3.4\",\"lastSuccessMs\":1234.9,\"name\":\"A\",\"successCount\":2.5}]", 1,
         "1.2.3.4", 1234, 0, "A"},
        {"negative time truncates toward zero", "[{\"ip\":\"1.2.3.4\",\"lastSuccessMs\":-7.8}]", 1,
         "1.2.3.4", -7, 0, ""},
        {"count beyond 32 bits", "[{\"ip\":\"1.2.3.4\",\"successCount\":4294967296}]", 1, "1.2.3.4",
         0, 0, ""},
        {"huge time held at the end", "[{\"ip\":\"1.2.3.4\",\"lastSuccessMs\":1e300}]", 1,
         "1.2.3.4", std::numeric_limits<qint64>::max(), 0, ""},
        {"wrong member types",
         "[{\"ip\":\"1.2.3.4\",\"lastSuccessMs\":\"5\",\"name\":7,\"successCount\":\"3\"}]", 1,
         "1.2.3.4", 0, 0, ""},
        {"non-objects and blank addresses skipped",
         "[1,\"x\",null,{\"ip\":\"  \"},{\"name\":\"n\"},{\"ip\":7},{\"ip\":\" 5.6.7.8 \","
         "\"successCount\":4}]",
         1, "5.6.7.8", 0, 4, ""},
        {"later element wins",
         "[{\"ip\":\"1.2.3.4\",\"successCount\":1},{\"ip\":\"1.2.3.4 \",\"successCount\":9}]", 1,
         "1.2.3.4", 0, 9, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const DeviceConnectStatTable table = DeviceConnectStats::parse(QString::fromUtf8(c.text));
        // An ASSERT leaves the whole test function, so after a wrong size the remaining rows are
        // not checked either. The trace above names the row that stopped it.
        ASSERT_EQ(table.size(), c.entries);
        if (c.entries > 0) {
            ASSERT_TRUE(table.contains(QString::fromLatin1(c.ip)));
            const DeviceConnectStat stat = table.value(QString::fromLatin1(c.ip));
            EXPECT_EQ(stat.lastSuccessMs, c.lastMs);
            EXPECT_EQ(stat.successCount, c.count);
            EXPECT_EQ(stat.name, QString::fromUtf8(c.name));
        }
    }
}

TEST_F(StoreTest, StatsRoundTripThroughTheFile)
{
    DeviceConnectStatTable table;
    // The quotes need escaping in JSON and the Chinese characters need an encoding that survives
    // the settings file, so one name tests both.
    table.insert(QStringLiteral("10.0.0.1"), {kNow - 5, 3, QStringLiteral("Room \"A\" 会议室")});
    // Time 0 and count 0 mark an entry as unused. With true as the second argument writeFile
    // leaves it out, so one of the two entries comes back.
    table.insert(QStringLiteral("10.0.0.2"), {0, 0, QStringLiteral("unused")});
    DeviceConnectStats::writeFile(table, true);

    // Compact JSON, members in the stored order, unused entries left out.
    const QString text = storedStats();
    // These two sequences would show up in indented or spaced JSON. The name in the table must not
    // contain them itself, or the check would fail on good output.
    EXPECT_FALSE(text.contains(QStringLiteral("\": ")) || text.contains(QStringLiteral(", ")));
    EXPECT_FALSE(text.contains(QLatin1Char('\n')));
    const int ip = text.indexOf(QStringLiteral("\"ip\""));
    const int last = text.indexOf(QStringLiteral("\"lastSuccessMs\""));
    const int name = text.indexOf(QStringLiteral("\"name\""));
    const int count = text.indexOf(QStringLiteral("\"successCount\""));
    // indexOf gives -1 for a missing member. Since ip must be at least 0 and each position greater
    // than the one before, the chain also proves that all four members are there.
    EXPECT_TRUE(ip >= 0 && ip < last && last < name && name < count) << text.toStdString();

    const DeviceConnectStatTable back = DeviceConnectStats::readFile();
    ASSERT_EQ(back.size(), 1);
    const DeviceConnectStat stat = back.value(QStringLiteral("10.0.0.1"));
    EXPECT_EQ(stat.lastSuccessMs, kNow - 5);
    EXPECT_EQ(stat.successCount, 3);
    EXPECT_EQ(stat.name, QStringLiteral("Room \"A\" 会议室"));
}

TEST_F(StoreTest, StatsUpdateTrimsAndKeepsNames)
{
    DeviceConnectStatTable table;
    EXPECT_TRUE(DeviceConnectStats::applySuccess(table, QStringLiteral(" 10.0.0.1 "),
                                                 QStringLiteral("  Hall  "), kNow - 10));
    // Finds the entry made above although the spelling differs. The count goes from 1 to 2 and the
    // time moves to kNow, but a blank name does not replace a known one.
    EXPECT_TRUE(DeviceConnectStats::applySuccess(table, QStringLiteral("10.0.0.1"),
                                                 QStringLiteral("   "), kNow));
    // A blank address is refused with false and adds nothing, which the size of 1 below confirms.
    EXPECT_FALSE(
        DeviceConnectStats::applySuccess(table, QStringLiteral("  "), QStringLiteral("x"), kNow));
    ASSERT_EQ(table.size(), 1);
    const DeviceConnectStat stat = DeviceConnectStats::statFor(table, QStringLiteral("10.0.0.1 "));
    EXPECT_EQ(stat.successCount, 2);
    EXPECT_EQ(stat.lastSuccessMs, kNow);
    EXPECT_EQ(stat.name, QStringLiteral("Hall"));
    // An unknown or empty address yields a default entry instead of an error, so callers can read
    // the count without asking first whether it exists.
    EXPECT_EQ(DeviceConnectStats::statFor(table, QString()).successCount, 0);
}

TEST_F(StoreTest, RecentToTheMillisecond)
{
    // The window includes its far edge: a success exactly kDay old is recent, one millisecond more
    // is not. A time in the future also counts as recent, as can happen when the system clock was
    // set back. Zero and negative times do not.
    struct Case {
        qint64 lastMs;
        bool recent;
    } cases[] = {{kNow - kDay, true}, {kNow - kDay - 1, false},
                 {kNow, true},        {kNow + kHour, true},
                 {0, false},          {-5, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lastMs);
        EXPECT_EQ(DeviceConnectStats::isRecent({c.lastMs, 1, QString()}, kNow), c.recent);
    }
}

TEST_F(StoreTest, FrequentAndTags)
{
    const qint64 old = kNow - 3 * kDay;
    DeviceConnectStatTable table;
    table.insert(QStringLiteral("10.0.0.5"), {old, 5, QString()});
    table.insert(QStringLiteral("10.0.0.4"), {old - 1, 4, QString()});
    table.insert(QStringLiteral("10.0.0.44"), {old - 2, 4, QString()});
    table.insert(QStringLiteral("10.0.0.3"), {old, 3, QString()});
    table.insert(QStringLiteral("10.0.0.2"), {old, 2, QString()});
    table.insert(QStringLiteral("10.0.0.9"), {kNow - kHour, 9, QString()});
    // 9 (recent), 5, 4, 4 are the top four; only the first three count.
    EXPECT_TRUE(DeviceConnectStats::isFrequent(table, QStringLiteral("10.0.0.9")));
    EXPECT_TRUE(DeviceConnectStats::isFrequent(table, QStringLiteral("10.0.0.5")));
    EXPECT_TRUE(DeviceConnectStats::isFrequent(table, QStringLiteral(" 10.0.0.4")));
    EXPECT_FALSE(DeviceConnectStats::isFrequent(table, QStringLiteral("10.0.0.44")));
    // Three successes would be enough by themselves, as the next test shows with x and y. This
    // entry misses out because four others rank before it.
    EXPECT_FALSE(DeviceConnectStats::isFrequent(table, QStringLiteral("10.0.0.3")));

    // A recent success shows "Recently connected" even when also frequent.
    EXPECT_EQ(DeviceConnectStats::tagFor(table, QStringLiteral("10.0.0.9"), kNow), DeviceTagRecent);
    EXPECT_EQ(DeviceConnectStats::tagFor(table, QStringLiteral("10.0.0.5"), kNow),
              DeviceTagFrequent);
    EXPECT_EQ(DeviceConnectStats::tagFor(table, QStringLiteral("10.0.0.3"), kNow), DeviceTagNone);
    EXPECT_EQ(DeviceConnectStats::tagFor(table, QStringLiteral("10.9.9.9"), kNow), DeviceTagNone);
}

TEST_F(StoreTest, FrequentCounts5443And33And2)
{
    const qint64 old = kNow - 2 * kDay;
    DeviceConnectStatTable table;
    // Single letters serve as addresses here: the ranking treats the key as plain text and does
    // not check its form.
    table.insert(QStringLiteral("a"), {old, 5, QString()});
    table.insert(QStringLiteral("b"), {old, 4, QString()});
    table.insert(QStringLiteral("c"), {old, 4, QString()});
    table.insert(QStringLiteral("d"), {old, 3, QString()});
    for (const char *ip : {"a", "b", "c"}) {
        EXPECT_TRUE(DeviceConnectStats::isFrequent(table, QLatin1String(ip))) << ip;
    }
    EXPECT_FALSE(DeviceConnectStats::isFrequent(table, QStringLiteral("d")));

    // With three entries, z is among the top three and is still not frequent. Rank alone does not
    // suffice: 3 successes qualify and 2 do not.
    DeviceConnectStatTable two;
    two.insert(QStringLiteral("x"), {old, 3, QString()});
    two.insert(QStringLiteral("y"), {old, 3, QString()});
    two.insert(QStringLiteral("z"), {old, 2, QString()});
    EXPECT_TRUE(DeviceConnectStats::isFrequent(two, QStringLiteral("x")));
    EXPECT_TRUE(DeviceConnectStats::isFrequent(two, QStringLiteral("y")));
    EXPECT_FALSE(DeviceConnectStats::isFrequent(two, QStringLiteral("z")));
}

TEST_F(StoreTest, FileOnlyUpdateWritesEveryEntryBack)
{
    // An entry with time 0 and count 0, the kind that writeFile drops when its second argument is
    // true. recordInFile has to carry it over, since it updates one address and must not lose the
    // others.
    SettingsFiles::writeKivrun(kStatsKey,
                               QStringLiteral("[{\"ip\":\"10.0.0.1\",\"lastSuccessMs\":0,"
                                              "\"name\":\"idle\",\"successCount\":0}]"));
    DeviceConnectStats::recordInFile(QStringLiteral(" 10.0.0.2 "), QStringLiteral("New"), kNow);
    // The blank address must leave the file as it was, so the table read back has the idle entry
    // and the new one, 2 in all.
    DeviceConnectStats::recordInFile(QStringLiteral(" "), QStringLiteral("ignored"), kNow);
    const DeviceConnectStatTable back = DeviceConnectStats::readFile();
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back.value(QStringLiteral("10.0.0.1")).name, QStringLiteral("idle"));
    EXPECT_EQ(back.value(QStringLiteral("10.0.0.2")).successCount, 1);
    EXPECT_EQ(back.value(QStringLiteral("10.0.0.2")).lastSuccessMs, kNow);

    // Malformed text is replaced by the one new entry.
    SettingsFiles::writeKivrun(kStatsKey, QStringLiteral("{not json"));
    DeviceConnectStats::recordInFile(QStringLiteral("10.0.0.3"), QString(), kNow);
    // Comparing the whole key list shows both that the new entry was written and that nothing was
    // salvaged from the malformed text, which parses to an empty table.
    EXPECT_EQ(DeviceConnectStats::readFile().keys(), QStringList{QStringLiteral("10.0.0.3")});
}

TEST_F(StoreTest, HistoryKeepsFiveNewestLast)
{
    IPConnectDataHelper *history = IPConnectDataHelper::instance();
    // The singleton still holds whatever earlier tests put into it. Reading an empty text empties
    // the list, so the counts below start from zero.
    history->string2List(QString());
    history->addConnectData(QStringLiteral("10.0.0.1"), QStringLiteral("One"));
    // A single record is stored without a separator.
    EXPECT_EQ(SettingsFiles::readKivrun(kHistoryKey, QString()).toString(),
              QStringLiteral("10.0.0.1&One&%1").arg(kNow));

    for (int i = 2; i <= 6; ++i) {
        m_now = kNow + i;
        history->addConnectData(QStringLiteral("10.0.0.%1").arg(i), QStringLiteral("N%1").arg(i));
    }
    QList<IPConnectData> list = history->connectDataList();
    ASSERT_EQ(list.size(), 5);
    EXPECT_EQ(list.first().ip, QStringLiteral("10.0.0.2"));
    EXPECT_EQ(list.last().ip, QStringLiteral("10.0.0.6"));

    // The same address again moves to the end with its new name and time.
    m_now = kNow + 100;
    history->addConnectData(QStringLiteral("10.0.0.3"), QStringLiteral("Renamed"));
    list = history->connectDataList();
    ASSERT_EQ(list.size(), 5);
    EXPECT_EQ(list.last().ip, QStringLiteral("10.0.0.3"));
    EXPECT_EQ(list.last().name, QStringLiteral("Renamed"));
    EXPECT_EQ(list.last().time, kNow + 100);

    // What the next start reads.
    history->string2List(SettingsFiles::readKivrun(kHistoryKey, QString()).toString());
    const QList<IPConnectData> back = history->connectDataList();
    ASSERT_EQ(back.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(back[i].ip, list[i].ip);
        EXPECT_EQ(back[i].name, list[i].name);
        EXPECT_EQ(back[i].time, list[i].time);
    }
}

TEST_F(StoreTest, HistoryNamesCannotCutRecords)
{
    // Stored "&" and "^" would cut a record or drop it on reading: both, and
    // line breaks, become blanks before the record is stored.
    IPConnectDataHelper *history = IPConnectDataHelper::instance();
    history->string2List(QString());
    // Each of the four characters becomes one blank, which is why "\r\n" leaves two of them in "R
    // D Lab  2".
    history->addConnectData(QStringLiteral("10.0.0.1"), QStringLiteral("R&D^Lab\r\n2"));
    history->addConnectData(QStringLiteral("10.0.0.2"), QStringLiteral("plain"));
    history->string2List(SettingsFiles::readKivrun(kHistoryKey, QString()).toString());
    const QList<IPConnectData> back = history->connectDataList();
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].name, QStringLiteral("R D Lab  2"));
    // The time shows that the fields did not shift. Had the "&" been stored, the third field would
    // be text from the name and the time would read as 0.
    EXPECT_EQ(back[0].time, kNow);
    EXPECT_EQ(back[1].ip, QStringLiteral("10.0.0.2"));
}

TEST_F(StoreTest, HistoryParseTable)
{
    struct Case {
        const char *label;
        const char *text;
        QStringList ips;
        QList<qint64> times;
    } cases[] = {
        {"empty", "", {}, {}},
        {"one", "1.1.1.1&A&7", {"1.1.1.1"}, {7}},
        {"short parts skipped", "1.1.1.1&A^^2.2.2.2&B&9^3.3.3.3", {"2.2.2.2"}, {9}},
        {"bad time is 0, extra fields ignored",
         "1.1.1.1&A&x^2.2.2.2&B&3&junk",
         {"1.1.1.1", "2.2.2.2"},
         {0, 3}},
        {"empty fields kept", "&&5", {""}, {5}},
        {"a stored name with & loses its tail", "1.1.1.1&R&D&5", {"1.1.1.1"}, {0}},
    };
    IPConnectDataHelper *history = IPConnectDataHelper::instance();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Replaces the whole list, so a row does not see the records of the row before it.
        history->string2List(QString::fromUtf8(c.text));
        const QList<IPConnectData> list = history->connectDataList();
        ASSERT_EQ(list.size(), c.ips.size());
        for (int i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].ip, c.ips[i]);
            EXPECT_EQ(list[i].time, c.times[i]);
        }
    }
    // An empty name in the middle must keep its two "&" when written, or the time would move into
    // the place of the name.
    history->string2List(QStringLiteral("1.1.1.1&A&7^2.2.2.2&&8"));
    EXPECT_EQ(history->list2String(), QStringLiteral("1.1.1.1&A&7^2.2.2.2&&8"));
}

} // namespace
