#pragma once

#include "discovery/deviceconnectstats.h"
#include "discovery/discovereddevice.h"
#include "discovery/heardreceivers.h"

#include <QCollator>
#include <QListWidget>
#include <QMutex>
#include <QSet>
#include <QTimer>

#include <memory>

class UnaskedBytesLog;

// The receivers that discovery reports, one row each, ordered by how they
// were used: first those connected within the last 24 hours (latest first),
// then those connected before (most connections first, then latest), then
// the rest by name and address in Chinese collation. Rows are placed when
// they are inserted and only move 500 ms after a successful connection.
//
// Threads: the GUI thread runs everything but findDeviceByIp (any thread)
// and recordConnectSuccessSlot (any thread; it queues itself to the GUI
// thread). One non-recursive mutex guards the shown list, the seen list and
// the pending moves; nothing that holds it emits a signal.
//
// instance() is the most recently constructed view, and null again once that
// view is destroyed.
//
// The list shows at most kMaxRows receivers and remembers every receiver it
// heard lately (HeardReceivers, at most kMaxHeard), listed or not, so that
// however many receivers a LAN announces, the list and its merges stay
// bounded and a flood keeps no receiver out of reach: once the rows are
// full, a receiver connected to before, or one that answers this client's
// probes, takes the row of one of a lower rank heard least lately; the
// search text (setSearchText) shows only the rows that match it and lists
// the unlisted receivers that match in place of rows that do not. The rest
// wait, heard, for a row that the sweep frees. A merge works on the rows it
// changes only; the sweep refreshes every row's tag.
class OvelaDeviceListView : public QListWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxRows = 256;
    static constexpr int kMaxHeard = HeardReceivers::kMaxReceivers;
    // Unlisted receivers that one change of the search text lists, at most.
    static constexpr int kMaxListedBySearch = 16;

    explicit OvelaDeviceListView(QWidget *parent = nullptr);
    ~OvelaDeviceListView() override;

    static OvelaDeviceListView *instance();

    // Discovery batches: a broadcast record replaces a listed one of the same
    // address whose name or feature word differs; a cross-network record
    // only one whose name differs.
    void mergeDevices(const DiscoveredDeviceList &devices);
    void mergeCrossDevices(const DiscoveredDeviceList &devices);
    // A merge in two steps, so that a caller may note every report at once
    // and do the rows' work later, a record at a time: hearDevice notes the
    // report (answered: a broadcast reply that answered the probe) and
    // tells whether placeDevice may change a row for it, and whether it is
    // one the list keeps first (connected to before, answering the probe, or
    // matching the search); placeDevice does what the merge does to the
    // rows for that record.
    enum class RowWork { None, Row, KeptFirst };
    RowWork hearDevice(const DiscoveredDevice &device, bool cross, bool answered);
    void placeDevice(const DiscoveredDevice &device, bool cross);
    // Receivers heard lately, listed or not.
    int heardCount();
    // Shows only the rows whose name or address holds text (the search
    // field's letters, digits and dots, in upper case; the name is read the
    // same way, without what the field cannot take), and lists unlisted
    // receivers that match. Empty text shows every row.
    void setSearchText(const QString &text);
    static QString searchForm(const QString &text);
    // Drops every receiver that no batch reported since the previous sweep.
    void removeStaleDevices();
    // Empties everything and forgets pending moves.
    void clearDevices();

    // By address, else feature word, else name: each trimmed and compared
    // ignoring case. out is left alone when nothing matches.
    bool findDevice(QString ip, QString sn, QString name, DiscoveredDevice &out);
    // The listed broadcast record with exactly this address (cross-network
    // records carry no feature word and never match).
    bool findDeviceByIp(const QString &ip, DiscoveredDevice &out);
    // Connects to the only listed receiver when its address ends in ".1".
    void autoConnect();

    // The listed records in row order (a copy).
    DiscoveredDeviceList devices();

    // Statistics (see DeviceConnectStats).
    static QString connectStatsFilePath();
    void loadConnectStats();
    void saveConnectStats();
    void updateConnectStat(QString ip, QString name);
    DeviceTag tagForIp(QString ip) const;
    bool isFrequentDevice(QString ip) const;

    // Negative when a goes before b, positive when after, 0 when equal.
    int compareDevices(const DiscoveredDevice &a, const DiscoveredDevice &b) const;

signals:
    void connect_device_signal(QString ip, QString name, QString sn);

public slots:
    void connect_device(QString ip, QString name, QString sn);
    static void recordConnectSuccessSlot(QString ip, QString name);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    // Within a batch the rows' widgets are placed once, after it: Qt would
    // lay every row out again for each row inserted or removed.
    void updateEditorGeometries() override;

private slots:
    void processPendingRelayout();

private:
    // Each of these runs with m_mutex held.
    int insertPosition(const DiscoveredDevice &device) const;
    void addDeviceItem(const DiscoveredDevice &device, int row);
    void removeDeviceAt(int row);
    void refreshTags();
    void scheduleRelayout(const QString &ip);
    void relocateDevice(const QString &key);
    // Marks a batch of row changes: the rows are laid out once it ends.
    class RowBatch;
    bool hear(const DiscoveredDevice &device, bool cross, bool answered);
    // Whether placing device would change a row.
    bool wouldChangeRow(const DiscoveredDevice &device, bool cross) const;
    void place(const DiscoveredDevice &device, bool cross);
    // Inserts a new row, in place of another once the list is full, or
    // leaves the receiver unlisted.
    void insertDevice(const DiscoveredDevice &device);
    // The row a new row for device may take the place of, or -1.
    int rowToGiveUpFor(const DiscoveredDevice &device) const;
    bool matchesSearch(const DiscoveredDevice &device) const;

    DiscoveredDeviceList m_devices; // row i shows m_devices[i]
    QMutex m_mutex;
    HeardReceivers m_heard;
    QString m_search;
    int m_rowHeight = 68;
    int m_lastPressY = 0;
    QCollator m_collator;
    DeviceConnectStatTable m_connectStats;
    QTimer m_relayoutTimer{this};
    QSet<QString> m_pendingRelayout;
    bool m_inRowBatch = false;
    bool m_rowGeometriesStale = false;
    std::unique_ptr<UnaskedBytesLog> m_dropped;
};
