// The receiver list and its rows, offscreen: ordering by the connection
// statistics and by name, batch merges, the sweep, moves after a success,
// lookups, the automatic connection, drag scrolling and the row's sizes.

#include "core/screenmetrics.h"
#include "discovery/deviceconnectstats.h"
#include "discovery/epochclock.h"
#include "discovery/heardreceivers.h"
#include "discovery/oveladeviceitemwidget.h"
#include "discovery/oveladevicelistview.h"
#include "tests/support/activescreenreader.h"
#include "tests/support/mouseclick.h"
#include "tests/support/waituntil.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{

constexpr qint64 kNow = 1700000000000;
constexpr qint64 kHour = 3600000;
constexpr qint64 kDay = 24 * kHour;
constexpr int kWaitMs = 10000;

DiscoveredDevice device(const char *name, const char *ip, const char *sn = "0x1f")
{
    return DiscoveredDevice{QString::fromUtf8(name), QString::fromLatin1(ip),
                            QString::fromLatin1(sn)};
}

class DeviceListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ScreenMetrics::setOverride(QRect(0, 0, 1920, 1080));
        EpochClock::setSource([] { return kNow; });
    }
    void TearDown() override
    {
        m_view.reset();
        EpochClock::reset();
        ScreenMetrics::clearOverride();
    }

    // Stores the statistics where the view reads them, then makes the view.
    OvelaDeviceListView &makeView(const DeviceConnectStatTable &stats = {})
    {
        DeviceConnectStats::writeFile(stats, false);
        m_view = std::make_unique<OvelaDeviceListView>();
        return *m_view;
    }

    // The addresses the rows show, in row order (also checks the rows match
    // the view's records one for one).
    QStringList rowAddresses()
    {
        QStringList ips;
        const DiscoveredDeviceList devices = m_view->devices();
        EXPECT_EQ(m_view->count(), devices.size());
        for (int i = 0; i < m_view->count(); ++i) {
            auto *row = qobject_cast<OvelaDeviceItemWidget *>(m_view->itemWidget(m_view->item(i)));
            EXPECT_NE(row, nullptr);
            if (row) {
                EXPECT_EQ(row->device(), devices.value(i));
                ips << row->device().ip;
            }
        }
        return ips;
    }

    OvelaDeviceItemWidget *rowAt(int i)
    {
        return qobject_cast<OvelaDeviceItemWidget *>(m_view->itemWidget(m_view->item(i)));
    }

    std::unique_ptr<OvelaDeviceListView> m_view;
};

TEST_F(DeviceListTest, OrderTable)
{
    struct Case {
        const char *label;
        DeviceConnectStatTable stats;
        DiscoveredDeviceList batch;
        QStringList expected;
    } cases[] = {
        {"never used: by name",
         {},
         {device("B", "10.0.0.2"), device("A", "10.0.0.1"), device("C", "10.0.0.3")},
         {"10.0.0.1", "10.0.0.2", "10.0.0.3"}},
        {"same name: addresses as text",
         {},
         {device("Room", "192.168.1.9"), device("Room", "192.168.1.10")},
         {"192.168.1.10", "192.168.1.9"}},
        {"recent, then used before by count, then never used",
         {{"10.0.0.1", {kNow - 2 * kHour, 1, {}}},
          {"10.0.0.2", {kNow - 7 * kDay, 30, {}}},
          {"10.0.0.3", {kNow - 2 * kDay, 3, {}}}},
         {device("Z", "10.0.0.9"), device("c", "10.0.0.3"), device("b", "10.0.0.2"),
          device("a", "10.0.0.1"), device("Y", "10.0.0.8")},
         {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.8", "10.0.0.9"}},
        {"recent by time, the latest first",
         {{"10.0.0.1", {kNow - 3 * kHour, 9, {}}}, {"10.0.0.2", {kNow - kHour, 1, {}}}},
         {device("A", "10.0.0.1"), device("B", "10.0.0.2")},
         {"10.0.0.2", "10.0.0.1"}},
        {"used before with equal counts: the later first",
         {{"10.0.0.1", {kNow - 5 * kDay, 4, {}}}, {"10.0.0.2", {kNow - 3 * kDay, 4, {}}}},
         {device("A", "10.0.0.1"), device("B", "10.0.0.2")},
         {"10.0.0.2", "10.0.0.1"}},
        {"equal times: by name",
         {{"10.0.0.1", {kNow - kHour, 1, {}}}, {"10.0.0.2", {kNow - kHour, 5, {}}}},
         {device("B", "10.0.0.1"), device("A", "10.0.0.2")},
         {"10.0.0.2", "10.0.0.1"}},
        {"24 hours to the millisecond is still recent",
         {{"10.0.0.1", {kNow - kDay, 1, {}}}, {"10.0.0.2", {kNow - kDay - 1, 50, {}}}},
         {device("A", "10.0.0.2"), device("B", "10.0.0.1")},
         {"10.0.0.1", "10.0.0.2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        OvelaDeviceListView &view = makeView(c.stats);
        view.mergeDevices(c.batch);
        EXPECT_EQ(rowAddresses(), c.expected);
    }
}

TEST_F(DeviceListTest, BroadcastMergeReplacesChangedRows)
{
    OvelaDeviceListView &view = makeView();
    view.mergeDevices({device("B", "10.0.0.2"), device("D", "10.0.0.4")});
    QPointer<OvelaDeviceItemWidget> unchanged = rowAt(1);

    // Unchanged repeats change no row; a new name replaces the row and
    // lands at its ordered place; so does a new feature word.
    view.mergeDevices({device("D", "10.0.0.4"), device("D", "10.0.0.4"), device("A", "10.0.0.2")});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(rowAddresses(), (QStringList{"10.0.0.2", "10.0.0.4"}));
    EXPECT_EQ(rowAt(0)->device().name, QStringLiteral("A"));
    EXPECT_EQ(rowAt(1), unchanged.data());

    view.mergeDevices({device("D", "10.0.0.4", "0x2f")});
    EXPECT_EQ(view.devices().size(), 2);
    EXPECT_EQ(view.devices().at(1).sn, QStringLiteral("0x2f"));
}

// However many receivers a LAN announces, the list holds kMaxRows of them,
// from either path; the rest are dropped, never queued.
TEST_F(DeviceListTest, TheListHoldsAtMostItsCap)
{
    struct Case {
        const char *name;
        bool cross;
    } cases[] = {{"broadcast", false}, {"cross-network", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OvelaDeviceListView &view = makeView();
        DiscoveredDeviceList flood;
        for (int i = 0; i < OvelaDeviceListView::kMaxRows + 40; ++i) {
            flood.append({QStringLiteral("R%1").arg(i),
                          QStringLiteral("10.3.%1.%2").arg(i / 200).arg(i % 200),
                          c.cross ? QString() : QStringLiteral("0x1")});
        }
        c.cross ? view.mergeCrossDevices(flood) : view.mergeDevices(flood);
        EXPECT_EQ(view.count(), OvelaDeviceListView::kMaxRows);
        EXPECT_EQ(rowAddresses().size(), OvelaDeviceListView::kMaxRows);
        // The sweep keeps what was reported, and the room it frees is taken again.
        view.removeStaleDevices();
        EXPECT_EQ(view.count(), OvelaDeviceListView::kMaxRows);
        view.removeStaleDevices();
        EXPECT_EQ(view.count(), 0);
        c.cross ? view.mergeCrossDevices(flood.mid(OvelaDeviceListView::kMaxRows))
                : view.mergeDevices(flood.mid(OvelaDeviceListView::kMaxRows));
        EXPECT_EQ(view.count(), 40);
    }
}

// Receivers heard lately, listed or not: once the table is full a new one
// takes the place of the unlisted one of the lowest rank heard least lately,
// never of a listed one or one of a higher rank.
TEST(HeardReceiversTest, AFullTableKeepsRanksAndListedReceivers)
{
    HeardReceivers heard;
    const int full = HeardReceivers::kMaxReceivers;
    auto ip = [](int i) { return QStringLiteral("10.4.%1.%2").arg(i / 250).arg(i % 250); };
    // 0: connected before, 1: answers probes, 2: listed, then the rest.
    ASSERT_TRUE(heard.hear(device("Used", "10.4.0.0"), false, false, true));
    ASSERT_TRUE(heard.hear(device("Answers", "10.4.0.1"), false, true, false));
    ASSERT_TRUE(heard.hear(device("Listed", "10.4.0.2"), true, false, false));
    heard.setListed(ip(2), true);
    for (int i = 3; i < full; ++i) {
        ASSERT_TRUE(heard.hear({QStringLiteral("F%1").arg(i), ip(i), "0x1"}, false, false, false));
    }
    ASSERT_EQ(heard.size(), full);
    // The oldest of the rest goes first; heard again, it would stay.
    ASSERT_TRUE(heard.hear({QStringLiteral("F3"), ip(3), "0x1"}, false, false, false));
    ASSERT_TRUE(heard.hear(device("New", "10.9.0.1"), false, false, false));
    EXPECT_EQ(heard.size(), full);
    EXPECT_EQ(heard.find(ip(4)), nullptr);
    EXPECT_NE(heard.find(ip(3)), nullptr);
    // An answer to the probe takes the place of the rest, never of a
    // receiver connected to before or a listed one.
    for (int i = 0; i < full; ++i) {
        heard.hear(device("Answers too",
                          qPrintable(QStringLiteral("10.8.%1.%2").arg(i / 250).arg(i % 250))),
                   false, true, false);
    }
    EXPECT_EQ(heard.size(), full);
    ASSERT_NE(heard.find(QStringLiteral("10.4.0.0")), nullptr);
    EXPECT_EQ(heard.find(QStringLiteral("10.4.0.0"))->rank(), HeardReceivers::ConnectedBefore);
    EXPECT_NE(heard.find(ip(2)), nullptr);
    EXPECT_EQ(heard.find(ip(5)), nullptr);
    // Now every unlisted one ranks above the rest: a report of the rest is dropped.
    EXPECT_FALSE(heard.hear(device("Rest", "10.9.0.2"), false, false, false));
    EXPECT_EQ(heard.find(QStringLiteral("10.9.0.2")), nullptr);
    // The most kept first: the rank, then the latest heard.
    const auto first = heard.unlisted([](const HeardReceivers::Heard &) { return true; }, 2);
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first.at(0)->record().ip, QStringLiteral("10.4.0.0"));
    EXPECT_EQ(first.at(1)->rank(), HeardReceivers::AnswersProbes);
}

// What a row needs to stay through a sweep, as the list's seen records were:
// a row with a feature word a broadcast report of it whole, one without a
// report of its address and name by either path.
TEST(HeardReceiversTest, ReportedSinceTheSweep)
{
    HeardReceivers heard;
    heard.hear(device("Hall", "10.0.0.1"), false, false, false);
    heard.hear(device("Hall", "10.0.0.2", ""), true, false, false);
    heard.hear(device("Lab", "10.0.0.3", ""), false, false, false);
    EXPECT_TRUE(heard.reportedSinceSweep(device("Hall", "10.0.0.1")));
    EXPECT_FALSE(heard.reportedSinceSweep(device("Hall", "10.0.0.1", "0x2")));
    EXPECT_FALSE(heard.reportedSinceSweep(device("Hall 2", "10.0.0.1")));
    EXPECT_TRUE(heard.reportedSinceSweep(device("Hall", "10.0.0.1", "")));
    EXPECT_TRUE(heard.reportedSinceSweep(device("Hall", "10.0.0.2", "")));
    EXPECT_FALSE(heard.reportedSinceSweep(device("Hall", "10.0.0.2")));
    EXPECT_TRUE(heard.reportedSinceSweep(device("Lab", "10.0.0.3", "")));
    EXPECT_FALSE(heard.reportedSinceSweep(device("Lab", "10.0.0.9", "")));
    // A sweep: still heard lately, no longer since the sweep; the next one
    // lets them go.
    heard.sweep();
    EXPECT_EQ(heard.size(), 3);
    EXPECT_FALSE(heard.reportedSinceSweep(device("Hall", "10.0.0.1")));
    heard.hear(device("Lab", "10.0.0.3", ""), true, false, false);
    heard.sweep();
    EXPECT_EQ(heard.size(), 1);
    ASSERT_NE(heard.find(QStringLiteral("10.0.0.3")), nullptr);
    EXPECT_FALSE(heard.find(QStringLiteral("10.0.0.3"))->hasBroadcast);
    heard.sweep();
    EXPECT_EQ(heard.size(), 0);
}

// The list full of a flood's receivers that keep announcing: a receiver
// connected to before and one that answers the probe still get a row, in
// place of flood rows heard least lately; any other receiver is heard and
// counted, and found by the search, which lists it.
TEST_F(DeviceListTest, AFullListStillShowsWhatAPersonLooksFor)
{
    struct Case {
        const char *name;
        bool cross; // the flood's path, and the latecomers' where they may
    } cases[] = {{"broadcast", false}, {"cross-network", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DeviceConnectStatTable stats;
        stats.insert(QStringLiteral("10.7.0.1"), {kNow - 30 * kDay, 2, QStringLiteral("Used")});
        OvelaDeviceListView &view = makeView(stats);
        DiscoveredDeviceList flood;
        for (int i = 0; i < OvelaDeviceListView::kMaxRows + 20; ++i) {
            flood.append({QStringLiteral("Flood %1").arg(i),
                          QStringLiteral("10.3.%1.%2").arg(i / 200).arg(i % 200),
                          c.cross ? QString() : QStringLiteral("0x1")});
        }
        auto merge = [&](const DiscoveredDeviceList &batch) {
            c.cross ? view.mergeCrossDevices(batch) : view.mergeDevices(batch);
        };
        merge(flood);
        merge(flood); // announced again
        ASSERT_EQ(view.count(), OvelaDeviceListView::kMaxRows);
        EXPECT_EQ(view.heardCount(), flood.size());

        DiscoveredDeviceList answer{device("Answers", "10.7.0.2")};
        answer.probeAnswerers.insert(QStringLiteral("10.7.0.2"));
        view.mergeDevices(answer);
        merge({device("Used", "10.7.0.1", c.cross ? "" : "0x1")});
        merge({device("Room 110", "10.7.0.3", c.cross ? "" : "0x1")});
        merge(flood);
        const QStringList rows = rowAddresses();
        EXPECT_EQ(rows.size(), OvelaDeviceListView::kMaxRows);
        EXPECT_TRUE(rows.contains(QStringLiteral("10.7.0.1")));
        EXPECT_TRUE(rows.contains(QStringLiteral("10.7.0.2")));
        EXPECT_FALSE(rows.contains(QStringLiteral("10.7.0.3")));
        EXPECT_EQ(view.heardCount(), flood.size() + 3);

        // The search shows what matches, the unlisted receiver among it.
        view.setSearchText(QStringLiteral("ROOM110"));
        ASSERT_TRUE(rowAddresses().contains(QStringLiteral("10.7.0.3")));
        EXPECT_EQ(view.count(), OvelaDeviceListView::kMaxRows);
        int shown = 0;
        for (int i = 0; i < view.count(); ++i) {
            if (!view.isRowHidden(i)) {
                ++shown;
                EXPECT_EQ(rowAt(i)->device().name, QStringLiteral("Room 110"));
            }
        }
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(&view)->childCount(), 1);
        // The flood cannot take its row back, nor the others'.
        merge(flood);
        view.setSearchText(QString());
        EXPECT_TRUE(rowAddresses().contains(QStringLiteral("10.7.0.3")));
        EXPECT_TRUE(rowAddresses().contains(QStringLiteral("10.7.0.1")));
        for (int i = 0; i < view.count(); ++i) {
            EXPECT_FALSE(view.isRowHidden(i));
        }
        EXPECT_EQ(QAccessible::queryAccessibleInterface(&view)->childCount(), view.count());

        // Once the flood stops, its rows go with the second sweep, and the
        // room is taken by the next report.
        merge({device("Room 111", "10.7.0.4", c.cross ? "" : "0x1")});
        EXPECT_FALSE(rowAddresses().contains(QStringLiteral("10.7.0.4")));
        view.removeStaleDevices();
        view.removeStaleDevices();
        EXPECT_EQ(view.count(), 0);
        EXPECT_EQ(view.heardCount(), 0);
        merge({device("Room 111", "10.7.0.4", c.cross ? "" : "0x1")});
        EXPECT_EQ(rowAddresses(), (QStringList{"10.7.0.4"}));
    }
}

// The search matches the name without what the field cannot take (spaces,
// other letters), in upper case, and the address.
TEST_F(DeviceListTest, SearchMatchesNameAndAddress)
{
    OvelaDeviceListView &view = makeView();
    view.mergeDevices({device("Room 110", "10.0.0.1"), device("room 1", "10.0.0.2"),
                       device("Hall", "192.168.4.110"), device("Caf\xC3\xA9 2.1", "10.0.0.4")});
    const struct {
        const char *search;
        QStringList shown;
    } cases[] = {
        {"", {"10.0.0.4", "192.168.4.110", "10.0.0.2", "10.0.0.1"}},
        {"ROOM1", {"10.0.0.2", "10.0.0.1"}},
        {"ROOM11", {"10.0.0.1"}},
        {"110", {"192.168.4.110", "10.0.0.1"}},
        {"192.168", {"192.168.4.110"}},
        {"CAF2.1", {"10.0.0.4"}},
        {"caf", {"10.0.0.4"}},
        {"NONE", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.search);
        view.setSearchText(QString::fromLatin1(c.search));
        QStringList shown;
        for (int i = 0; i < view.count(); ++i) {
            if (!view.isRowHidden(i)) {
                shown << rowAt(i)->device().ip;
            }
        }
        QStringList expected = c.shown;
        std::sort(expected.begin(), expected.end());
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, expected);
    }
}

// A merge works on the rows it changes: a new receiver in a long list sets
// no other row's texts again (a screen reader hears every one of them).
TEST_F(DeviceListTest, AMergeTouchesOnlyTheRowsItChanges)
{
    OvelaDeviceListView &view = makeView();
    DiscoveredDeviceList many;
    for (int i = 0; i < 200; ++i) {
        many.append({QStringLiteral("R%1").arg(i), QStringLiteral("10.5.0.%1").arg(i), "0x1"});
    }
    view.mergeDevices(many);
    // A row's text set again reaches a screen reader as a change, so the
    // changes it hears are the work a merge did on the rows.
    const ActiveScreenReader reader;
    ASSERT_TRUE(reader.isActive());
    static int s_changes = 0;
    s_changes = 0;
    QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
        if (event->type() == QAccessible::DescriptionChanged ||
            event->type() == QAccessible::NameChanged) {
            ++s_changes;
        }
    });
    view.mergeDevices({device("New", "10.5.1.1")});
    view.mergeCrossDevices({device("Far", "10.5.1.2", "")});
    view.mergeDevices(many.mid(0, 100));
    const int merged = s_changes;
    QAccessible::installUpdateHandler(nullptr);
    EXPECT_EQ(view.count(), 202);
    // The two new rows' own texts, a few each; the 200 others none.
    EXPECT_LT(merged, 40);
}

TEST_F(DeviceListTest, CrossNetworkAndBroadcastReportsOfOneReceiver)
{
    OvelaDeviceListView &view = makeView();
    DiscoveredDevice out;
    view.mergeCrossDevices({device("Hall", "10.0.0.7", "")});
    ASSERT_EQ(view.count(), 1);
    EXPECT_FALSE(view.findDeviceByIp(QStringLiteral("10.0.0.7"), out));

    // The broadcast report replaces the cross-network row; a later
    // cross-network report of the same name leaves it alone.
    view.mergeDevices({device("Hall", "10.0.0.7")});
    view.mergeCrossDevices({device("Hall", "10.0.0.7", "")});
    ASSERT_EQ(view.devices().size(), 1);
    EXPECT_EQ(view.devices().first().sn, QStringLiteral("0x1f"));
    ASSERT_TRUE(view.findDeviceByIp(QStringLiteral("10.0.0.7"), out));
    EXPECT_EQ(out.sn, QStringLiteral("0x1f"));
    // Exact address only.
    EXPECT_FALSE(view.findDeviceByIp(QStringLiteral(" 10.0.0.7"), out));

    // Under another name the two paths replace each other's row.
    view.mergeCrossDevices({device("Hall 2", "10.0.0.7", "")});
    ASSERT_EQ(view.devices().size(), 1);
    EXPECT_EQ(view.devices().first().name, QStringLiteral("Hall 2"));
    EXPECT_TRUE(view.devices().first().sn.isEmpty());
}

TEST_F(DeviceListTest, SweepDropsWhatNoBatchReportedSinceTheLastOne)
{
    OvelaDeviceListView &view = makeView();
    view.mergeDevices({device("A", "10.0.0.1"), device("B", "10.0.0.2")});
    view.mergeCrossDevices({device("X", "10.0.0.9", "")});
    view.removeStaleDevices(); // all three reported since the start
    EXPECT_EQ(view.count(), 3);

    // B reports just after that sweep with a new feature word and X across
    // networks; A stays silent.
    view.mergeDevices({device("B", "10.0.0.2", "0x3")});
    view.mergeCrossDevices({device("X", "10.0.0.9", "")});
    view.removeStaleDevices();
    EXPECT_EQ(rowAddresses(), (QStringList{"10.0.0.2", "10.0.0.9"}));
    view.removeStaleDevices();
    EXPECT_EQ(view.count(), 0);
    EXPECT_TRUE(view.devices().isEmpty());
}

TEST_F(DeviceListTest, TwoSuccessesMoveBothOnce500MsAfterTheFirst)
{
    OvelaDeviceListView &view = makeView();
    view.mergeDevices({device("A", "10.0.0.1"), device("B", "10.0.0.2"), device("C", "10.0.0.3")});
    auto *timer = view.findChild<QTimer *>(QStringLiteral("relayoutTimer"));
    ASSERT_NE(timer, nullptr);
    QSignalSpy fired(timer, &QTimer::timeout);

    OvelaDeviceListView::recordConnectSuccessSlot(QStringLiteral(" 10.0.0.3 "),
                                                  QStringLiteral("C"));
    ASSERT_TRUE(timer->isActive());
    QTest::qWait(100);
    OvelaDeviceListView::recordConnectSuccessSlot(QStringLiteral("10.0.0.2"), QString());
    // Not restarted by the second success.
    EXPECT_LT(timer->remainingTime(), 450);
    EXPECT_EQ(rowAddresses(), (QStringList{"10.0.0.1", "10.0.0.2", "10.0.0.3"}));

    ASSERT_TRUE(fired.wait(kWaitMs));
    // Both recent, equal times: by name.
    EXPECT_EQ(rowAddresses(), (QStringList{"10.0.0.2", "10.0.0.3", "10.0.0.1"}));
    EXPECT_EQ(rowAt(0)->findChild<QLabel *>(QStringLiteral("ip"))->text(),
              QStringLiteral("10.0.0.2 \u00B7 Recently connected"));
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(fired.count(), 1);

    // Stored at once, trimmed, with the first success's name.
    const DeviceConnectStatTable stored = DeviceConnectStats::readFile();
    EXPECT_EQ(stored.value(QStringLiteral("10.0.0.3")).successCount, 1);
    EXPECT_EQ(stored.value(QStringLiteral("10.0.0.3")).name, QStringLiteral("C"));
    EXPECT_EQ(stored.value(QStringLiteral("10.0.0.2")).lastSuccessMs, kNow);
}

TEST_F(DeviceListTest, SuccessFromAWorkerThreadRunsOnTheGuiThread)
{
    OvelaDeviceListView &view = makeView();
    view.mergeDevices({device("A", "10.0.0.1"), device("B", "10.0.0.2")});
    auto *timer = view.findChild<QTimer *>(QStringLiteral("relayoutTimer"));
    std::unique_ptr<QThread> worker(QThread::create([] {
        OvelaDeviceListView::recordConnectSuccessSlot(QStringLiteral("10.0.0.2"),
                                                      QStringLiteral("B"));
    }));
    worker->start();
    ASSERT_TRUE(worker->wait(kWaitMs));
    // Nothing happened on the worker: the call waits for the GUI thread.
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(DeviceConnectStats::readFile().size(), 0);

    ASSERT_TRUE(waitUntil([&] { return rowAddresses().value(0) == QStringLiteral("10.0.0.2"); }));
    EXPECT_EQ(DeviceConnectStats::readFile().value(QStringLiteral("10.0.0.2")).successCount, 1);
}

TEST_F(DeviceListTest, ClearCancelsAPendingMove)
{
    OvelaDeviceListView &view = makeView();
    view.mergeDevices({device("A", "10.0.0.1"), device("B", "10.0.0.2")});
    OvelaDeviceListView::recordConnectSuccessSlot(QStringLiteral("10.0.0.2"), QString());
    auto *timer = view.findChild<QTimer *>(QStringLiteral("relayoutTimer"));
    ASSERT_TRUE(timer->isActive());
    view.clearDevices();
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(view.count(), 0);

    // Listed again, B is placed by its new statistics when it is inserted;
    // the dropped move never recreates its row.
    view.mergeDevices({device("A", "10.0.0.1"), device("B", "10.0.0.2")});
    EXPECT_EQ(rowAddresses(), (QStringList{"10.0.0.2", "10.0.0.1"}));
    QPointer<OvelaDeviceItemWidget> rowB = rowAt(0);
    QTest::qWait(700);
    EXPECT_EQ(rowAt(0), rowB.data());
    EXPECT_FALSE(rowB.isNull());
}

TEST_F(DeviceListTest, SuccessWithoutAViewGoesToTheFile)
{
    {
        OvelaDeviceListView &view = makeView();
        EXPECT_EQ(OvelaDeviceListView::instance(), &view);
        m_view.reset();
    }
    // The destroyed view is not reached any more.
    EXPECT_EQ(OvelaDeviceListView::instance(), nullptr);
    OvelaDeviceListView::recordConnectSuccessSlot(QStringLiteral("10.0.0.5"),
                                                  QStringLiteral("Lab"));
    EXPECT_EQ(DeviceConnectStats::readFile().value(QStringLiteral("10.0.0.5")).name,
              QStringLiteral("Lab"));

    // The last constructed view wins; destroying an older one keeps it.
    auto older = std::make_unique<OvelaDeviceListView>();
    auto newer = std::make_unique<OvelaDeviceListView>();
    older.reset();
    EXPECT_EQ(OvelaDeviceListView::instance(), newer.get());
}

TEST_F(DeviceListTest, AutoConnectOnlyToTheOnlyDotOneReceiver)
{
    struct Case {
        const char *label;
        DiscoveredDeviceList devices;
        int emitted;
    } cases[] = {
        {"one at .1", {device("Gateway", "192.168.1.1")}, 1},
        {"one at .11", {device("Eleven", "192.168.1.11")}, 0},
        {"two", {device("A", "192.168.1.1"), device("B", "192.168.2.1")}, 0},
        {"none", {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        OvelaDeviceListView &view = makeView();
        view.mergeDevices(c.devices);
        QSignalSpy spy(&view, &OvelaDeviceListView::connect_device_signal);
        view.autoConnect();
        ASSERT_EQ(spy.count(), c.emitted);
        if (c.emitted) {
            EXPECT_EQ(spy.first().value(0).toString(), QStringLiteral("192.168.1.1"));
            EXPECT_EQ(spy.first().value(1).toString(), QStringLiteral("Gateway"));
            EXPECT_EQ(spy.first().value(2).toString(), QStringLiteral("0x1f"));
        }
    }
}

TEST_F(DeviceListTest, FindDeviceTrimsAndIgnoresCase)
{
    OvelaDeviceListView &view = makeView();
    view.mergeDevices({device("Board Room", "10.0.0.1", "0xab"), device("Lab", "10.0.0.2", "0x1")});
    struct Case {
        const char *ip;
        const char *sn;
        const char *name;
        const char *found; // address, or null for no match
    } cases[] = {
        {"  10.0.0.2 ", "", "", "10.0.0.2"},
        {"", "0XAB", "", "10.0.0.1"},
        {"", "", " board room", "10.0.0.1"},
        {"10.9.9.9", "0x1", "", "10.0.0.2"},     // no address match: the feature word
        {"10.9.9.9", "0xff", "lab", "10.0.0.2"}, // then the name
        {"10.9.9.9", "", "", nullptr},
        {"", "", "", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.ip) + "|" + c.sn + "|" + c.name);
        DiscoveredDevice out = device("untouched", "0.0.0.0");
        const bool found = view.findDevice(QString::fromLatin1(c.ip), QString::fromLatin1(c.sn),
                                           QString::fromLatin1(c.name), out);
        EXPECT_EQ(found, c.found != nullptr);
        EXPECT_EQ(out.ip, QString::fromLatin1(c.found ? c.found : "0.0.0.0"));
    }
}

TEST_F(DeviceListTest, RowConnectCarriesTheRecordUnchanged)
{
    OvelaDeviceListView &view = makeView();
    view.show();
    view.mergeCrossDevices({device("Far <b>away</b>", "10.1.0.1", "")});
    QSignalSpy spy(&view, &OvelaDeviceListView::connect_device_signal);
    ASSERT_TRUE(clickWithMouse(rowAt(0)->findChild<QPushButton *>(QStringLiteral("btnConnect"))));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.first(), (QList<QVariant>{QStringLiteral("10.1.0.1"),
                                            QStringLiteral("Far <b>away</b>"), QString()}));
    // The name is shown as text, not markup.
    auto *name = rowAt(0)->findChild<QLabel *>(QStringLiteral("name"));
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(name->text(), QStringLiteral("Far <b>away</b>"));
}

TEST_F(DeviceListTest, DragWithTheLeftButtonScrolls)
{
    OvelaDeviceListView &view = makeView();
    DiscoveredDeviceList many;
    for (int i = 10; i < 40; ++i) {
        many << DiscoveredDevice{QStringLiteral("R%1").arg(i), QStringLiteral("10.0.0.%1").arg(i),
                                 QStringLiteral("0x1")};
    }
    view.mergeDevices(many);
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());

    struct WheelSum : QObject {
        int total = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Wheel) {
                total += static_cast<QWheelEvent *>(event)->angleDelta().y();
            }
            return false;
        }
    } sum;
    view.viewport()->installEventFilter(&sum);
    auto send = [&](QEvent::Type type, int y, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(50, y), view.viewport()->mapToGlobal(QPoint(50, y)), button,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &event);
    };
    const int before = view.verticalScrollBar()->value();
    send(QEvent::MouseButtonPress, 100, Qt::LeftButton, Qt::LeftButton);
    for (int y = 103; y <= 115; y += 3) {
        send(QEvent::MouseMove, y, Qt::NoButton, Qt::LeftButton);
    }
    send(QEvent::MouseButtonRelease, 115, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(sum.total, 30);
    EXPECT_LT(view.verticalScrollBar()->value(), before);

    sum.total = 0;
    send(QEvent::MouseButtonPress, 100, Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseMove, 130, Qt::NoButton, Qt::RightButton);
    send(QEvent::MouseMove, 140, Qt::NoButton, Qt::LeftButton | Qt::RightButton);
    send(QEvent::MouseButtonRelease, 140, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(sum.total, 0);
}

TEST_F(DeviceListTest, RowSizesFollowTheScreen)
{
    const QString longName = QStringLiteral("The large meeting room on the third floor, east wing");
    struct Case {
        QRect screen;
        QSize button;
        int icon;
        int namePixels;
        int nameWidth;
    } cases[] = {
        {QRect(0, 0, 2560, 1440), QSize(102, 40), 53, 18, 266},
        {QRect(0, 0, 1080, 1920), QSize(77, 30), 40, 14, 200},
        {QRect(0, 0, 1920, 1080), QSize(77, 30), 40, 14, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.screen.width());
        ScreenMetrics::setOverride(c.screen);
        OvelaDeviceItemWidget row(nullptr, device(longName.toUtf8().constData(), "10.0.0.7"));
        EXPECT_EQ(row.findChild<QPushButton *>(QStringLiteral("btnConnect"))->size(), c.button);
        auto *icon = row.findChild<QLabel *>(QStringLiteral("deviceIcon"));
        EXPECT_EQ(icon->size(), QSize(c.icon, c.icon));
        auto *name = row.findChild<QLabel *>(QStringLiteral("name"));
        EXPECT_EQ(name->font().pixelSize(), c.namePixels);
        EXPECT_EQ(name->font().weight(), QFont::Bold);
        EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << name->text().toStdString();
        EXPECT_LE(QFontMetrics(name->font()).horizontalAdvance(name->text()), c.nameWidth);
        EXPECT_GT(QFontMetrics(name->font()).horizontalAdvance(name->text()), c.nameWidth / 2);

        OvelaDeviceItemWidget shortRow(nullptr, device("Lab", "10.0.0.8"));
        EXPECT_EQ(shortRow.findChild<QLabel *>(QStringLiteral("name"))->text(),
                  QStringLiteral("Lab"));
    }
}

TEST_F(DeviceListTest, RowTagTexts)
{
    OvelaDeviceItemWidget row(nullptr, device("Lab", "10.0.0.7"));
    auto *ip = row.findChild<QLabel *>(QStringLiteral("ip"));
    EXPECT_EQ(ip->text(), QStringLiteral("10.0.0.7"));
    row.setTag(DeviceTagRecent);
    EXPECT_EQ(ip->text(), QStringLiteral("10.0.0.7 \u00B7 Recently connected"));
    row.setTag(DeviceTagFrequent);
    EXPECT_EQ(ip->text(), QStringLiteral("10.0.0.7 \u00B7 Frequent device"));
    row.setTag(DeviceTagNone);
    EXPECT_EQ(ip->text(), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(row.findChild<QPushButton *>(QStringLiteral("btnConnect"))->text(),
              QStringLiteral("Connect"));
}

TEST_F(DeviceListTest, RowHeightAndTagsOfTheList)
{
    ScreenMetrics::setOverride(QRect(0, 0, 3840, 2160));
    DeviceConnectStatTable stats;
    stats.insert(QStringLiteral("10.0.0.1"), {kNow - 3 * kDay, 7, QString()});
    OvelaDeviceListView &view = makeView(stats);
    view.mergeDevices({device("A", "10.0.0.1"), device("B", "10.0.0.2")});
    EXPECT_EQ(view.item(0)->sizeHint().height(), 136);
    EXPECT_EQ(rowAt(0)->findChild<QLabel *>(QStringLiteral("ip"))->text(),
              QStringLiteral("10.0.0.1 \u00B7 Frequent device"));
    EXPECT_EQ(rowAt(1)->findChild<QLabel *>(QStringLiteral("ip"))->text(),
              QStringLiteral("10.0.0.2"));
}

} // namespace
