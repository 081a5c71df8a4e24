/*
 * Keeps the sorted, searchable list of receivers. Reports arrive through the merge methods, or
 * through hearDevice and later placeDevice; each is first entered in the m_heard table and then,
 * if there is room or a lesser row to give up, shown as a row. The records in m_devices, the
 * widget's items and the listed marks in m_heard have to change together. Helpers such as place
 * and insertDevice expect m_mutex to be held by their caller. Stored connection statistics decide
 * order and tags, and a recorded success moves its row after a short delay.
 */
#include "discovery/oveladevicelistview.h"

#include "core/appdatapaths.h"
#include "core/loghub.h"
#include "core/screenmetrics.h"
#include "core/unaskedbyteslog.h"
#include "discovery/devicematch.h"
#include "discovery/epochclock.h"
#include "discovery/logtext.h"
#include "discovery/oveladeviceitemwidget.h"
#include "discovery/receiverlistaccessible.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QScrollBar>
#include <QThread>
#include <QWheelEvent>

#include <atomic>
#include <cmath>
#include <utility>

namespace
{
constexpr int kDesignSide = 1920;
constexpr int kDesignRowHeight = 68;
constexpr int kRelayoutDelayMs = 500;

// Atomic because recordConnectSuccessSlot reads it on whatever thread it is called from. The view
// constructed last is the one registered.
std::atomic<OvelaDeviceListView *> s_instance{nullptr};

// The list scale factor: the longer screen side over 1920, never below 1.
double listScale()
{
    const int side = ScreenMetrics::screenMaxSide();
    return side > kDesignSide ? double(side) / kDesignSide : 1.0;
}

// The sort group, lowest first: 0 for recently connected, 1 for connected at some earlier time, 2
// for never connected.
int groupOf(const DeviceConnectStat &stat, qint64 nowMs)
{
    if (DeviceConnectStats::isRecent(stat, nowMs)) {
        return 0;
    }
    return stat.successCount > 0 ? 1 : 2;
}
} // namespace

OvelaDeviceListView::OvelaDeviceListView(QWidget *parent)
    : QListWidget(parent), m_dropped(std::make_unique<UnaskedBytesLog>(
                               "device list: more receivers than it holds:", LogLevel::Info))
{
    ReceiverListAccessible::install();
    const double scale = listScale();
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setSpacing(int(std::lround(0.1 * scale)));
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);

    // 68 pixels at scale 1; a side of 2560 gives 90.67, rounded to 91.
    m_rowHeight = int(std::lround(kDesignRowHeight * scale));
    s_instance.store(this);

    // Orders names and addresses in compareDevices. With numeric mode off digits compare one by
    // one, so "TV10" comes before "TV2".
    m_collator.setLocale(QLocale(QLocale::Chinese));
    m_collator.setCaseSensitivity(Qt::CaseSensitive);
    m_collator.setNumericMode(false);
    m_collator.setIgnorePunctuation(false);
    // Loaded before a row can be added, since both the position and the tag of a row are taken
    // from these statistics.
    loadConnectStats();

    m_relayoutTimer.setObjectName(QStringLiteral("relayoutTimer"));
    m_relayoutTimer.setSingleShot(true);
    connect(&m_relayoutTimer, &QTimer::timeout, this, &OvelaDeviceListView::processPendingRelayout);
}

// Holds back the placing of row widgets while several rows change, and asks for one layout at the
// end. Batches may nest: only the outermost one clears the flag and schedules the layout, so a
// helper can open its own without ending the caller's.
class OvelaDeviceListView::RowBatch
{
public:
    // m_outer is initialised before the body sets the flag, so it records whether another batch
    // was already open.
    explicit RowBatch(OvelaDeviceListView *view) : m_view(view), m_outer(!view->m_inRowBatch)
    {
        m_view->m_inRowBatch = true;
    }
    ~RowBatch()
    {
        if (!m_outer) {
            return;
        }
        m_view->m_inRowBatch = false;
        // Reads and resets the mark in one step, so the next batch does not inherit it; a batch
        // that changed no geometry schedules nothing.
        if (std::exchange(m_view->m_rowGeometriesStale, false)) {
            // One layout of every row on the next pass of the event loop.
            m_view->scheduleDelayedItemsLayout();
        }
    }
    RowBatch(const RowBatch &) = delete;
    RowBatch &operator=(const RowBatch &) = delete;

private:
    OvelaDeviceListView *const m_view;
    const bool m_outer;
};

// Qt calls this to position the row widgets, which costs a pass over the rows. During a batch the
// call is only noted, so adding many rows does not repeat that pass for each of them.
void OvelaDeviceListView::updateEditorGeometries()
{
    if (m_inRowBatch) {
        m_rowGeometriesStale = true;
        return;
    }
    QListWidget::updateEditorGeometries();
}

OvelaDeviceListView::~OvelaDeviceListView()
{
    // Only this view's own registration is withdrawn: a later view stays.
    OvelaDeviceListView *self = this;
    s_instance.compare_exchange_strong(self, nullptr);
}

OvelaDeviceListView *OvelaDeviceListView::instance()
{
    return s_instance.load();
}

// Returns a copy made under the lock, so the caller can go through it while the list changes.
DiscoveredDeviceList OvelaDeviceListView::devices()
{
    QMutexLocker lock(&m_mutex);
    return m_devices;
}

QString OvelaDeviceListView::connectStatsFilePath()
{
    return kivrunIniPath();
}

void OvelaDeviceListView::loadConnectStats()
{
    m_connectStats = DeviceConnectStats::readFile();
}

void OvelaDeviceListView::saveConnectStats()
{
    DeviceConnectStats::writeFile(m_connectStats, true);
}

void OvelaDeviceListView::updateConnectStat(QString ip, QString name)
{
    // The file is written only when applySuccess reports true.
    if (DeviceConnectStats::applySuccess(m_connectStats, ip, name, EpochClock::nowMs())) {
        saveConnectStats();
    }
}

DeviceTag OvelaDeviceListView::tagForIp(QString ip) const
{
    return DeviceConnectStats::tagFor(m_connectStats, ip, EpochClock::nowMs());
}

bool OvelaDeviceListView::isFrequentDevice(QString ip) const
{
    return DeviceConnectStats::isFrequent(m_connectStats, ip);
}

// Negative when a belongs above b. Groups come first. In group 1 the higher success count wins, so
// 5 successes stand above 3, and equal counts go by the later success. Group 0 goes by the later
// success alone. Group 2, and equal times in the other groups, fall back on name and then address.
// The order depends on the clock, so a pair may compare differently later.
int OvelaDeviceListView::compareDevices(const DiscoveredDevice &a, const DiscoveredDevice &b) const
{
    // Read once, so both receivers are judged against the same moment.
    const qint64 now = EpochClock::nowMs();
    const DeviceConnectStat sa = DeviceConnectStats::statFor(m_connectStats, a.ip);
    const DeviceConnectStat sb = DeviceConnectStats::statFor(m_connectStats, b.ip);
    const int ga = groupOf(sa, now);
    const int gb = groupOf(sb, now);
    if (ga != gb) {
        return ga < gb ? -1 : 1;
    }
    if (ga == 1 && sa.successCount != sb.successCount) {
        return sa.successCount > sb.successCount ? -1 : 1;
    }
    if (ga == 2 || sa.lastSuccessMs == sb.lastSuccessMs) {
        const int byName = m_collator.compare(a.name, b.name);
        if (byName != 0) {
            return byName;
        }
        return m_collator.compare(a.ip, b.ip);
    }
    return sa.lastSuccessMs > sb.lastSuccessMs ? -1 : 1;
}

int OvelaDeviceListView::insertPosition(const DiscoveredDevice &device) const
{
    for (int i = 0; i < m_devices.size(); ++i) {
        // Only a strictly greater row stops the search, so a receiver equal to existing rows goes
        // after them. With none greater the position is the end of the list.
        if (compareDevices(m_devices.at(i), device) > 0) {
            return i;
        }
    }
    return m_devices.size();
}

// Makes the visible half of a row. The caller must have put the same record into m_devices at the
// same index first, because later code uses one index for both.
void OvelaDeviceListView::addDeviceItem(const DiscoveredDevice &device, int row)
{
    auto *item = new QListWidgetItem();
    item->setSizeHint(QSize(0, m_rowHeight));
    auto *rowWidget = new OvelaDeviceItemWidget(this, device);
    rowWidget->setTag(tagForIp(device.ip));
    connect(rowWidget, &OvelaDeviceItemWidget::connect_device, this,
            &OvelaDeviceListView::connect_device);
    insertItem(row, item);
    setItemWidget(item, rowWidget);
    // Hiding works by row number, so it has to follow insertItem.
    setRowHidden(row, !matchesSearch(device));
    m_heard.setListed(device.ip, true);
}

void OvelaDeviceListView::removeDeviceAt(int row)
{
    // One row an address: the address is unlisted from now on.
    m_heard.setListed(m_devices.at(row).ip, false);
    m_devices.removeAt(row);
    // Deleting the item deletes its row widget with it.
    delete takeItem(row);
}

void OvelaDeviceListView::refreshTags()
{
    // Bounded by the shorter of the two lists, so a moment when they differ in length cannot lead
    // past either end.
    const int rows = qMin(count(), m_devices.size());
    for (int i = 0; i < rows; ++i) {
        if (auto *rowWidget = qobject_cast<OvelaDeviceItemWidget *>(itemWidget(item(i)))) {
            rowWidget->setTag(tagForIp(m_devices.at(i).ip));
        }
    }
}

// Takes in a batch of reports under one lock and one layout. Each receiver is entered in the table
// even when its row stays as it is, because removeStaleDevices keeps only rows that were reported
// since the last sweep.
void OvelaDeviceListView::mergeDevices(const DiscoveredDeviceList &devices)
{
    QMutexLocker lock(&m_mutex);
    const RowBatch batch(this);
    for (const DiscoveredDevice &device : devices) {
        if (hear(device, false, devices.probeAnswerers.contains(device.ip))) {
            place(device, false);
        }
    }
}

// Differs from mergeDevices in how a receiver is matched to a row: place looks for a renamed
// device, and for address and name together. These reports are never counted as answers to a
// probe.
void OvelaDeviceListView::mergeCrossDevices(const DiscoveredDeviceList &devices)
{
    QMutexLocker lock(&m_mutex);
    const RowBatch batch(this);
    for (const DiscoveredDevice &device : devices) {
        if (hear(device, true, false)) {
            place(device, true);
        }
    }
}

// The first half of a split merge: it enters the report at once and says whether a call to
// placeDevice would be worth making. None means that the rows would stay as they are. KeptFirst
// marks a receiver that ranks above Other or matches the current search; the remaining cases are
// Row.
OvelaDeviceListView::RowWork OvelaDeviceListView::hearDevice(const DiscoveredDevice &device,
                                                             bool cross, bool answered)
{
    QMutexLocker lock(&m_mutex);
    if (!hear(device, cross, answered) || !wouldChangeRow(device, cross)) {
        return RowWork::None;
    }
    // The lookup result is used without a null check because hear has just accepted this address
    // under the same lock.
    const bool keptFirst = m_heard.find(device.ip)->rank() != HeardReceivers::Other ||
                           (!m_search.isEmpty() && matchesSearch(device));
    return keptFirst ? RowWork::KeptFirst : RowWork::Row;
}

void OvelaDeviceListView::placeDevice(const DiscoveredDevice &device, bool cross)
{
    QMutexLocker lock(&m_mutex);
    // A receiver that the table let go meanwhile was not heard lately: a row
    // for it would go at the next sweep.
    if (!m_heard.find(device.ip)) {
        return;
    }
    const RowBatch batch(this);
    place(device, cross);
}

int OvelaDeviceListView::heardCount()
{
    QMutexLocker lock(&m_mutex);
    return m_heard.size();
}

bool OvelaDeviceListView::hear(const DiscoveredDevice &device, bool cross, bool answered)
{
    // Earlier success counts toward the receiver's standing in the table, so the statistics are
    // looked up before it is entered.
    const bool connectedBefore =
        DeviceConnectStats::statFor(m_connectStats, device.ip).successCount > 0;
    if (m_heard.hear(device, cross, answered, connectedBefore)) {
        return true;
    }
    m_dropped->note(("not kept " + device.ip + QLatin1Char(' ') + device.name).toUtf8());
    return false;
}

// Foretells whether place would alter the rows, without touching them. Its tests have to stay the
// same as those in place and insertDevice, or hearDevice would ask for needless work or leave out
// needed work.
bool OvelaDeviceListView::wouldChangeRow(const DiscoveredDevice &device, bool cross) const
{
    const int changed =
        cross ? indexOfRenamedDevice(m_devices, device) : indexOfChangedDevice(m_devices, device);
    if (changed >= 0) {
        return true;
    }
    const bool listed =
        cross ? containsDeviceByIpAndName(m_devices, device) : containsDevice(m_devices, device);
    return !listed && (m_devices.size() < kMaxRows || rowToGiveUpFor(device) >= 0);
}

// A changed receiver loses its old row and is inserted again, which gives it a fresh row widget
// and a position that fits its new name. The listed test comes after the removal, so that the
// outdated row is not taken for the current one.
void OvelaDeviceListView::place(const DiscoveredDevice &device, bool cross)
{
    const int changed =
        cross ? indexOfRenamedDevice(m_devices, device) : indexOfChangedDevice(m_devices, device);
    if (changed >= 0) {
        removeDeviceAt(changed);
    }
    const bool listed =
        cross ? containsDeviceByIpAndName(m_devices, device) : containsDevice(m_devices, device);
    if (listed) {
        return;
    }
    // Logged only when insertDevice is going to accept the receiver; refused ones are noted there
    // through m_dropped.
    if (cross && (m_devices.size() < kMaxRows || rowToGiveUpFor(device) >= 0)) {
        LOG_DEBUG() << "add cross device" << singleLineText(device.ip)
                    << singleLineText(device.name);
    }
    insertDevice(device);
}

void OvelaDeviceListView::insertDevice(const DiscoveredDevice &device)
{
    if (m_devices.size() >= kMaxRows) {
        const int givenUp = rowToGiveUpFor(device);
        if (givenUp < 0) {
            m_dropped->note(("not listed " + device.ip + QLatin1Char(' ') + device.name).toUtf8());
            return;
        }
        // The row is given up before the position is computed; otherwise the index could be one
        // too high for the shortened list.
        removeDeviceAt(givenUp);
    }
    const int row = insertPosition(device);
    m_devices.insert(row, device);
    addDeviceItem(device, row);
}

// Chooses the row that makes way for this receiver in a full list, or -1 when it has to stay out.
// A row may go if it ranks lower, or if the newcomer matches the search while the row is hidden
// and ranks no higher. Among those the lowest rank goes first, and within a rank the smallest
// lastHeard: of two equal rows with 40 and 55, the one with 40. Rows missing from the table count
// as Other with 0.
int OvelaDeviceListView::rowToGiveUpFor(const DiscoveredDevice &device) const
{
    const HeardReceivers::Heard *heard = m_heard.find(device.ip);
    const int rank = heard ? heard->rank() : HeardReceivers::Other;
    const bool searched = !m_search.isEmpty() && matchesSearch(device);
    if (rank == HeardReceivers::Other && !searched) {
        return -1; // the common case of a flood: nothing to look for
    }
    int chosen = -1;
    int chosenRank = 0;
    quint64 chosenHeard = 0;
    for (int i = 0; i < m_devices.size(); ++i) {
        const HeardReceivers::Heard *row = m_heard.find(m_devices.at(i).ip);
        const int rowRank = row ? row->rank() : HeardReceivers::Other;
        const quint64 rowHeard = row ? row->lastHeard : 0;
        // Below its rank, or not what the person searches for and not above it.
        const bool mayGo = rowRank < rank || (searched && rowRank <= rank && isRowHidden(i));
        if (mayGo && (chosen < 0 || rowRank < chosenRank ||
                      (rowRank == chosenRank && rowHeard < chosenHeard))) {
            chosen = i;
            chosenRank = rowRank;
            chosenHeard = rowHeard;
        }
    }
    return chosen;
}

// Reduces a text to upper-case A to Z, digits and dots, so "Living-room 2.tv" becomes
// "LIVINGROOM2.TV". A text with none of these gives an empty form, and an empty search shows all
// rows.
QString OvelaDeviceListView::searchForm(const QString &text)
{
    QString form;
    for (const QChar c : text.toUpper()) {
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.')) {
            form.append(c);
        }
    }
    return form;
}

bool OvelaDeviceListView::matchesSearch(const DiscoveredDevice &device) const
{
    // m_search is already in search form, so only the name is converted. The address is compared
    // as it is, which suits digits and dots.
    return m_search.isEmpty() || searchForm(device.name).contains(m_search) ||
           device.ip.contains(m_search);
}

void OvelaDeviceListView::setSearchText(const QString &text)
{
    QMutexLocker lock(&m_mutex);
    const QString search = searchForm(text);
    // Compares the reduced forms: going from "TV 1" to "tv1" changes nothing and costs no pass
    // over the rows.
    if (search == m_search) {
        return;
    }
    m_search = search;
    const RowBatch batch(this);
    for (int i = 0; i < m_devices.size() && i < count(); ++i) {
        // The rows are hidden before further receivers are brought in, because rowToGiveUpFor uses
        // the hidden state to decide which rows may make way.
        setRowHidden(i, !matchesSearch(m_devices.at(i)));
    }
    if (m_search.isEmpty()) {
        return;
    }
    // Receivers that were heard but have no row can match the search too, so up to
    // kMaxListedBySearch of them are given one.
    const auto found = m_heard.unlisted(
        [this](const HeardReceivers::Heard &heard) { return matchesSearch(heard.record()); },
        kMaxListedBySearch);
    // Copies: inserting changes the table's listed marks.
    DiscoveredDeviceList records;
    for (const HeardReceivers::Heard *heard : found) {
        records.append(heard->record());
    }
    for (const DiscoveredDevice &record : qAsConst(records)) {
        insertDevice(record);
    }
}

// Drops the rows of receivers that were not reported since the previous sweep. The rows are
// checked before sweep(), because reportedSinceSweep refers to the period that this call ends.
void OvelaDeviceListView::removeStaleDevices()
{
    QMutexLocker lock(&m_mutex);
    const RowBatch batch(this);
    for (int i = 0; i < m_devices.size();) {
        if (m_heard.reportedSinceSweep(m_devices.at(i))) {
            // Advances only past a row that stays; after a removal the next row has moved to index
            // i.
            ++i;
        } else {
            removeDeviceAt(i);
        }
    }
    m_heard.sweep();
    // A tag can run out through the passing of time alone, so the remaining rows are checked again
    // here.
    refreshTags();
}

// Empties records, table and rows together, and drops waiting moves, whose rows no longer exist.
// The statistics and the search text stay.
void OvelaDeviceListView::clearDevices()
{
    QMutexLocker lock(&m_mutex);
    m_devices.clear();
    m_heard.clear();
    m_pendingRelayout.clear();
    m_relayoutTimer.stop();
    clear();
}

// Tries address, then serial text, then name, and goes on to the next whenever one is empty or
// matches nothing. An outdated address together with a known serial text therefore still finds the
// receiver. Comparison ignores case and surrounding blanks; out is left alone when nothing
// matches.
bool OvelaDeviceListView::findDevice(QString ip, QString sn, QString name, DiscoveredDevice &out)
{
    ip = ip.trimmed();
    sn = sn.trimmed();
    name = name.trimmed();
    QMutexLocker lock(&m_mutex);
    // The pointer to member lets one loop serve all three fields. The returned pointer leads into
    // m_devices and is good only while the lock is held, which is why the record is copied to out
    // before returning.
    auto firstMatch = [this](const QString &wanted, QString DiscoveredDevice::*field) {
        for (const DiscoveredDevice &entry : qAsConst(m_devices)) {
            if ((entry.*field).trimmed().compare(wanted, Qt::CaseInsensitive) == 0) {
                return &entry;
            }
        }
        return static_cast<const DiscoveredDevice *>(nullptr);
    };
    const DiscoveredDevice *found = nullptr;
    if (!ip.isEmpty()) {
        found = firstMatch(ip, &DiscoveredDevice::ip);
    }
    if (!found && !sn.isEmpty()) {
        found = firstMatch(sn, &DiscoveredDevice::sn);
    }
    if (!found && !name.isEmpty()) {
        found = firstMatch(name, &DiscoveredDevice::name);
    }
    if (!found) {
        return false;
    }
    out = *found;
    return true;
}

bool OvelaDeviceListView::findDeviceByIp(const QString &ip, DiscoveredDevice &out)
{
    QMutexLocker lock(&m_mutex);
    for (const DiscoveredDevice &entry : qAsConst(m_devices)) {
        // An entry without serial text is passed over even when its address matches; the address
        // must match exactly, without trimming.
        if (entry.ip == ip && !entry.sn.isEmpty()) {
            out = entry;
            return true;
        }
    }
    return false;
}

void OvelaDeviceListView::autoConnect()
{
    DiscoveredDevice only;
    {
        // The lock ends with this block, before the signal goes out, so a connected slot can call
        // the view's locking methods.
        QMutexLocker lock(&m_mutex);
        if (m_devices.size() != 1) {
            return;
        }
        only = m_devices.first();
    }
    if (only.ip.endsWith(QLatin1String(".1"))) {
        LOG_DEBUG() << "autoConnect:" << singleLineText(only.name);
        connect_device(only.ip, only.name, only.sn);
    }
}

void OvelaDeviceListView::connect_device(QString ip, QString name, QString sn)
{
    emit connect_device_signal(ip, name, sn);
}

void OvelaDeviceListView::recordConnectSuccessSlot(QString ip, QString name)
{
    OvelaDeviceListView *view = instance();
    if (!view) {
        // With no view there are no rows to move, so the success goes straight into the file.
        DeviceConnectStats::recordInFile(ip, name, EpochClock::nowMs());
        return;
    }
    // The view lives on the GUI thread. Another thread only posts the call
    // there (to the application object, never to a view that may be going
    // away meanwhile); it finds the view anew when it runs.
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(
            app, [ip, name] { recordConnectSuccessSlot(ip, name); }, Qt::QueuedConnection);
        return;
    }
    QMutexLocker lock(&view->m_mutex);
    // The statistics change now, while the row keeps its old place until the timer fires; its new
    // position then follows from the new figures.
    view->updateConnectStat(ip, name);
    view->scheduleRelayout(ip);
}

void OvelaDeviceListView::scheduleRelayout(const QString &ip)
{
    const QString key = ip.trimmed();
    if (key.isEmpty()) {
        return;
    }
    m_pendingRelayout.insert(key);
    // A running timer is not restarted: successes that follow within 500 ms join the same pass,
    // and a steady stream of them cannot put it off.
    if (!m_relayoutTimer.isActive()) {
        m_relayoutTimer.start(kRelayoutDelayMs);
    }
}

void OvelaDeviceListView::processPendingRelayout()
{
    QMutexLocker lock(&m_mutex);
    // Takes the waiting addresses and leaves an empty set, so none is handled twice.
    const QSet<QString> pending = std::exchange(m_pendingRelayout, QSet<QString>());
    const RowBatch batch(this);
    for (const QString &key : pending) {
        relocateDevice(key);
    }
    refreshTags();
}

void OvelaDeviceListView::relocateDevice(const QString &key)
{
    int index = -1;
    for (int i = 0; i < m_devices.size(); ++i) {
        if (m_devices.at(i).ip.trimmed() == key) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        return;
    }
    // A copy, because the removal below destroys the element. The row is taken out before the new
    // position is sought, so the receiver is not compared with its own old entry.
    const DiscoveredDevice device = m_devices.at(index);
    removeDeviceAt(index);
    const int row = qMin(insertPosition(device), m_devices.size());
    m_devices.insert(row, device);
    addDeviceItem(device, row);
    refreshTags();
}

void OvelaDeviceListView::mousePressEvent(QMouseEvent *event)
{
    m_lastPressY = int(std::lround(event->localPos().y()));
    QListWidget::mousePressEvent(event);
}

void OvelaDeviceListView::mouseMoveEvent(QMouseEvent *event)
{
    // Only a drag with the left button alone scrolls. The base class is not called, so its own
    // drag handling does not start.
    if (event->buttons() != Qt::LeftButton) {
        return;
    }
    const int y = int(std::lround(event->localPos().y()));
    // Moving from y 100 to 130 gives 60, half the 120 units of a usual wheel notch. Dragging down
    // makes it positive, which scrolls toward the top, so the rows follow the pointer.
    const int delta = 2 * (y - m_lastPressY);
    // Qt 5.15 scrolls by the angle delta: the drag's delta goes there, with
    // no pixel delta, so the view scrolls as by a wheel turn of that size.
    QWheelEvent wheel(event->localPos(), event->screenPos(), QPoint(0, 0), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport(), &wheel);
    // The next move is measured from here, so each event scrolls only by its own step and not by
    // the whole drag.
    m_lastPressY = y;
}
