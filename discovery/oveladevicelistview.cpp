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

std::atomic<OvelaDeviceListView *> s_instance{nullptr};

// The list scale factor: the longer screen side over 1920, never below 1.
double listScale()
{
    const int side = ScreenMetrics::screenMaxSide();
    return side > kDesignSide ? double(side) / kDesignSide : 1.0;
}

int groupOf(const DeviceConnectStat &stat, qint64 nowMs)
{
    if (DeviceConnectStats::isRecent(stat, nowMs)) {
        return 0;
    }
    return stat.successCount > 0 ? 1 : 2;
}
} // namespace

OvelaDeviceListView::OvelaDeviceListView(QWidget *parent)
    : QListWidget(parent),
      m_dropped(std::make_unique<UnaskedBytesLog>(
          "device list: more receivers than it holds, dropped:", LogLevel::Info))
{
    ReceiverListAccessible::install();
    const double scale = listScale();
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setSpacing(int(std::lround(0.1 * scale)));
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);

    m_rowHeight = int(std::lround(kDesignRowHeight * scale));
    s_instance.store(this);

    m_collator.setLocale(QLocale(QLocale::Chinese));
    m_collator.setCaseSensitivity(Qt::CaseSensitive);
    m_collator.setNumericMode(false);
    m_collator.setIgnorePunctuation(false);
    loadConnectStats();

    m_relayoutTimer.setObjectName(QStringLiteral("relayoutTimer"));
    m_relayoutTimer.setSingleShot(true);
    connect(&m_relayoutTimer, &QTimer::timeout, this, &OvelaDeviceListView::processPendingRelayout);
}

class OvelaDeviceListView::RowBatch
{
public:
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

int OvelaDeviceListView::compareDevices(const DiscoveredDevice &a, const DiscoveredDevice &b) const
{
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
        if (compareDevices(m_devices.at(i), device) > 0) {
            return i;
        }
    }
    return m_devices.size();
}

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
}

void OvelaDeviceListView::removeDeviceAt(int row)
{
    m_devices.removeAt(row);
    // Deleting the item deletes its row widget with it.
    delete takeItem(row);
}

void OvelaDeviceListView::refreshTags()
{
    const int rows = qMin(count(), m_devices.size());
    for (int i = 0; i < rows; ++i) {
        if (auto *rowWidget = qobject_cast<OvelaDeviceItemWidget *>(itemWidget(item(i)))) {
            rowWidget->setTag(tagForIp(m_devices.at(i).ip));
        }
    }
}

void OvelaDeviceListView::mergeDevices(const DiscoveredDeviceList &devices)
{
    QMutexLocker lock(&m_mutex);
    const RowBatch batch(this);
    for (const DiscoveredDevice &device : devices) {
        const int changed = indexOfChangedDevice(m_devices, device);
        if (changed >= 0) {
            removeDeviceAt(changed);
        }
        if (!containsDevice(m_seenDevices, device)) {
            noteSeen(device);
        }
        if (!containsDevice(m_devices, device)) {
            insertDevice(device);
        }
    }
    refreshTags();
}

void OvelaDeviceListView::mergeCrossDevices(const DiscoveredDeviceList &devices)
{
    QMutexLocker lock(&m_mutex);
    const RowBatch batch(this);
    for (const DiscoveredDevice &device : devices) {
        const int renamed = indexOfRenamedDevice(m_devices, device);
        if (renamed >= 0) {
            removeDeviceAt(renamed);
        }
        if (!containsDeviceByIpAndName(m_seenDevices, device)) {
            noteSeen(device);
        }
        if (!containsDeviceByIpAndName(m_devices, device)) {
            if (m_devices.size() < kMaxRows) {
                LOG_DEBUG() << "add cross device" << singleLineText(device.ip)
                            << singleLineText(device.name);
            }
            insertDevice(device);
        }
    }
    refreshTags();
}

void OvelaDeviceListView::noteSeen(const DiscoveredDevice &device)
{
    if (m_seenDevices.size() >= kMaxSeenRecords) {
        m_dropped->note(("seen " + device.ip + QLatin1Char(' ') + device.name).toUtf8());
        return;
    }
    m_seenDevices.append(device);
}

void OvelaDeviceListView::insertDevice(const DiscoveredDevice &device)
{
    if (m_devices.size() >= kMaxRows) {
        m_dropped->note((device.ip + QLatin1Char(' ') + device.name).toUtf8());
        return;
    }
    const int row = insertPosition(device);
    m_devices.insert(row, device);
    addDeviceItem(device, row);
}

void OvelaDeviceListView::removeStaleDevices()
{
    QMutexLocker lock(&m_mutex);
    const RowBatch batch(this);
    for (int i = 0; i < m_devices.size();) {
        const DiscoveredDevice &entry = m_devices.at(i);
        const bool seen = entry.sn.isEmpty() ? containsDeviceByIpAndName(m_seenDevices, entry)
                                             : containsDevice(m_seenDevices, entry);
        if (seen) {
            ++i;
        } else {
            removeDeviceAt(i);
        }
    }
    m_seenDevices.clear();
    refreshTags();
}

void OvelaDeviceListView::clearDevices()
{
    QMutexLocker lock(&m_mutex);
    m_devices.clear();
    m_seenDevices.clear();
    m_pendingRelayout.clear();
    m_relayoutTimer.stop();
    clear();
}

bool OvelaDeviceListView::findDevice(QString ip, QString sn, QString name, DiscoveredDevice &out)
{
    ip = ip.trimmed();
    sn = sn.trimmed();
    name = name.trimmed();
    QMutexLocker lock(&m_mutex);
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
    if (!m_relayoutTimer.isActive()) {
        m_relayoutTimer.start(kRelayoutDelayMs);
    }
}

void OvelaDeviceListView::processPendingRelayout()
{
    QMutexLocker lock(&m_mutex);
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
    if (event->buttons() != Qt::LeftButton) {
        return;
    }
    const int y = int(std::lround(event->localPos().y()));
    const int delta = 2 * (y - m_lastPressY);
    // Qt 5.15 scrolls by the angle delta: the drag's delta goes there, with
    // no pixel delta, so the view scrolls as by a wheel turn of that size.
    QWheelEvent wheel(event->localPos(), event->screenPos(), QPoint(0, 0), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport(), &wheel);
    m_lastPressY = y;
}
