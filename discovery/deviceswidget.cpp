/*
 * Shows the receivers found, takes their reports in, and starts connections from the list or the
 * search field. Reports arrive through updateDevices or updateCrossDevices, pass enqueue, which
 * asks the list view whether a row needs work, and wait in a bounded queue that mergeQueued
 * empties in short time slices. A second timer removes stale rows and signals when none are left.
 * m_queueOrder holds the order, m_queued the records under the same keys, and m_keptFirst the
 * length of the preferred run at the front; the three must change together. Typed text filters the
 * list, and once confirmed goes to ConnectServerHelper.
 */
#include "discovery/deviceswidget.h"

#include "connection/connectserverhelper.h"
#include "core/ipv4text.h"
#include "core/loghub.h"
#include "core/unaskedbyteslog.h"
#include "discovery/mylineedit.h"
#include "discovery/oveladevicelistview.h"
#include "uikit/accessiblepressitem.h"
#include "uikit/formhelpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace FormHelpers;

namespace
{
// The base for setScale. The three stretches of the outer layout, 56, 25 and 439, add up to this
// height.
constexpr int kDesignWidth = 924;
constexpr int kDesignHeight = 520;

// Selecting by object name keeps the background and border on the refresh button itself; a bare
// declaration would also reach the labels inside it.
QString refreshStyle(const char *background, const char *border)
{
    return QStringLiteral("QWidget#widget_30{\nbackground:%1;\nborder:1px solid %2;\n"
                          "border-radius:10px;\n}")
        .arg(QLatin1String(background), QLatin1String(border));
}
} // namespace

// Plain pointers to the widgets used after set-up; the widgets are owned by the panel's widget
// tree, not by this struct.
struct DevicesWidget::Form {
    QWidget *widget_13 = nullptr;
    QLabel *label_find = nullptr;
    MyLineEdit *lineEdit_pincode = nullptr;
    QWidget *widget_30 = nullptr;
    QLabel *label_fresh = nullptr;
    QLabel *label_refresh = nullptr;
    QLabel *label_device_list = nullptr;
    QLabel *label_found = nullptr;
    OvelaDeviceListView *listWidget = nullptr;

    void setupUi(QWidget *panel)
    {
        panel->setObjectName(QStringLiteral("DevicesWidget"));
        panel->resize(kDesignWidth, kDesignHeight);
        panel->setFocusPolicy(Qt::ClickFocus);
        panel->setStyleSheet(QString());
        auto *verticalLayout = box<QVBoxLayout>(panel, "verticalLayout");

        // Search row.
        QWidget *widget_2 = named(new QWidget(panel), "widget_2");
        auto *verticalLayout_11 = box<QVBoxLayout>(widget_2, "verticalLayout_11");
        QWidget *widget_8 = named(new QWidget(widget_2), "widget_8");
        auto *horizontalLayout_2 = box<QHBoxLayout>(widget_8, "horizontalLayout_2");

        widget_13 = named(new QWidget(widget_8), "widget_13");
        widget_13->setStyleSheet(QStringLiteral("QWidget#widget_13{\n"
                                                "background:rgba(255,255,255,140);\n"
                                                "border:1px solid rgba(255,255,255,166);\n"
                                                "border-radius:10px;\n"
                                                "}"));
        auto *horizontalLayout_10 = box<QHBoxLayout>(widget_13, "horizontalLayout_10");
        QWidget *widget_14 = named(new QWidget(widget_13), "widget_14");
        auto *verticalLayout_9 = box<QVBoxLayout>(widget_14, "verticalLayout_9");
        label_find = named(new QLabel(widget_14), "label_find");
        label_find->setStyleSheet(
            QStringLiteral("background:none;\nborder-radius:0px;\n"
                           "border-image:url(:/Norvane/res/Norvane/Find.png);"));
        QFont tiny = label_find->font();
        tiny.setPointSize(1);
        label_find->setFont(tiny);
        verticalLayout_9->addItem(vSpacer());
        verticalLayout_9->addWidget(label_find);
        verticalLayout_9->addItem(vSpacer());
        setStretches(verticalLayout_9, {27, 28, 27});
        lineEdit_pincode = named(new MyLineEdit(widget_13), "lineEdit_pincode");
        lineEdit_pincode->setStyleSheet(
            QStringLiteral("background:transparent;\nborder:none;\ncolor:#000000;"));
        lineEdit_pincode->setFont(QFont(QStringLiteral("微软雅黑"), 10));
        horizontalLayout_10->addItem(hSpacer());
        horizontalLayout_10->addWidget(widget_14);
        horizontalLayout_10->addItem(hSpacer());
        horizontalLayout_10->addWidget(lineEdit_pincode);
        // The field gets 812 of 847 parts, so nearly all extra width goes to the text and little
        // to the icon and gaps.
        setStretches(horizontalLayout_10, {14, 13, 8, 812});

        widget_30 = named(new QWidget(widget_8), "widget_30");
        widget_30->setMouseTracking(true);
        auto *horizontalLayout_29 = box<QHBoxLayout>(widget_30, "horizontalLayout_29");
        QWidget *widget_31 = named(new QWidget(widget_30), "widget_31");
        auto *verticalLayout_14 = box<QVBoxLayout>(widget_31, "verticalLayout_14");
        label_fresh = named(new QLabel(widget_31), "label_fresh");
        label_fresh->setStyleSheet(
            QStringLiteral("border-image:url(:/Norvane/res/Norvane/Refresh.png);"));
        QFont tinyBold = tiny;
        tinyBold.setBold(true);
        label_fresh->setFont(tinyBold);
        verticalLayout_14->addItem(vSpacer());
        verticalLayout_14->addWidget(label_fresh);
        verticalLayout_14->addItem(vSpacer());
        setStretches(verticalLayout_14, {12, 16, 12});
        label_refresh = named(new QLabel(widget_30), "label_refresh");
        QFont refreshFont(QStringLiteral("Microsoft YaHei UI"));
        refreshFont.setBold(true);
        label_refresh->setFont(refreshFont);
        horizontalLayout_29->addItem(hSpacer());
        horizontalLayout_29->addWidget(widget_31);
        horizontalLayout_29->addItem(hSpacer());
        horizontalLayout_29->addWidget(label_refresh);
        horizontalLayout_29->addItem(hSpacer());
        setStretches(horizontalLayout_29, {16, 17, 8, 46, 14});

        horizontalLayout_2->addWidget(widget_13);
        horizontalLayout_2->addItem(hSpacer());
        horizontalLayout_2->addWidget(widget_30);
        setStretches(horizontalLayout_2, {823, 8, 97});
        verticalLayout_11->addItem(vSpacer());
        verticalLayout_11->addWidget(widget_8);
        verticalLayout_11->addItem(vSpacer());
        setStretches(verticalLayout_11, {8, 40, 8});

        // Heading row.
        QWidget *widget_4 = named(new QWidget(panel), "widget_4");
        auto *horizontalLayout = box<QHBoxLayout>(widget_4, "horizontalLayout");
        QWidget *widget_6 = named(new QWidget(widget_4), "widget_6");
        auto *verticalLayout_3 = box<QVBoxLayout>(widget_6, "verticalLayout_3");
        // A template with one open place, the colour, filled in separately for the title and for
        // the count.
        const QString headingStyle =
            QStringLiteral("background:transparent;\nborder:none;\ncolor:%1;");
        label_device_list = named(new QLabel(widget_6), "label_device_list");
        label_device_list->setStyleSheet(headingStyle.arg(QLatin1String("#8C969D")));
        label_device_list->setFont(QFont(QStringLiteral("Microsoft YaHei UI")));
        verticalLayout_3->addItem(vSpacer());
        verticalLayout_3->addWidget(label_device_list);
        verticalLayout_3->addItem(vSpacer());
        setStretches(verticalLayout_3, {4, 13, 8});
        // Has no parent until horizontalLayout takes it in through addLayout below, whereas the
        // title's layout sits on a widget of its own.
        auto *verticalLayout_4 = box<QVBoxLayout>(nullptr, "verticalLayout_4");
        label_found = named(new QLabel(widget_4), "label_found");
        label_found->setStyleSheet(headingStyle.arg(QLatin1String("#B9BFC4")));
        label_found->setFont(QFont(QStringLiteral("Microsoft YaHei UI")));
        verticalLayout_4->addItem(vSpacer());
        verticalLayout_4->addWidget(label_found);
        verticalLayout_4->addItem(vSpacer());
        setStretches(verticalLayout_4, {4, 13, 8});
        horizontalLayout->addWidget(widget_6);
        horizontalLayout->addItem(hSpacer());
        horizontalLayout->addLayout(verticalLayout_4);
        setStretches(horizontalLayout, {116, 774, 38});

        // List area.
        QWidget *widget = named(new QWidget(panel), "widget");
        auto *verticalLayout_2 = box<QVBoxLayout>(widget, "verticalLayout_2");
        listWidget = named(new OvelaDeviceListView(widget), "listWidget");
        listWidget->setStyleSheet(QStringLiteral("QListWidget::item{\n"
                                                 "border:none;\n"
                                                 "margin:0px;\n"
                                                 "}\n"
                                                 "QListWidget{\n"
                                                 "border:none;\n"
                                                 "background:transparent;\n"
                                                 "}\n"
                                                 "QScrollBar:vertical{\n"
                                                 "width:10px;\n"
                                                 "background:white;\n"
                                                 "}\n"
                                                 "QScrollBar::handle:vertical{\n"
                                                 "background:#DC4B29;\n"
                                                 "min-height:20px;\n"
                                                 "}\n"
                                                 "QScrollBar::handle:vertical:hover{\n"
                                                 "background:#DC4B29;\n"
                                                 "min-height:20px;\n"
                                                 "}"));
        listWidget->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        listWidget->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        verticalLayout_2->addWidget(listWidget);

        verticalLayout->addWidget(widget_2);
        verticalLayout->addWidget(widget_4);
        verticalLayout->addWidget(widget);
        // Search row, heading row and list, in the order added; the list takes 439 of 520 parts.
        setStretches(verticalLayout, {56, 25, 439});

        retranslateUi(panel);
    }

    void retranslateUi(QWidget *panel)
    {
        panel->setWindowTitle(QCoreApplication::translate("DevicesWidget", "Form"));
        label_refresh->setText(QCoreApplication::translate("DevicesWidget", "Refresh"));
        label_device_list->setText(
            QCoreApplication::translate("DevicesWidget", "AVAILABLE DEVICES"));
        // A starting text, replaced by setFoundCount at the first merge or refresh tick.
        label_found->setText(QCoreApplication::translate("DevicesWidget", "0 found"));
    }
};

DevicesWidget::DevicesWidget(QWidget *parent)
    : QWidget(parent), m_form(std::make_unique<Form>()),
      m_dropped(std::make_unique<UnaskedBytesLog>(
          "device list: more reports than it takes in, dropped:", LogLevel::Info))
{
    // Comes first, since everything below reaches widgets through m_form.
    m_form->setupUi(this);

    MyLineEdit *field = m_form->lineEdit_pincode;
    field->setPlaceholderText(QStringLiteral("Search by IP or PIN"));
    // Accepts an empty text and any mix of letters, digits and dots up to 15 characters; what the
    // text means is left to the helper. Lower case passes here and is raised afterwards by
    // textChangeEvent.
    field->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^[A-Za-z0-9\\.]{0,15}")), field));
    // A placeholder is only a description to a screen reader: the field
    // goes by the same words as its name.
    field->setAccessibleName(field->placeholderText());
    connect(field, &QLineEdit::textChanged, this, &DevicesWidget::textChangeEvent);
    connect(field, &MyLineEdit::focusChangeSignal, this, &DevicesWidget::lineEditFocusChangeEvent);

    // A connection started from the list goes straight to the helper and does not pass through
    // this class, so the checks in on_btn_enter_clicked do not apply to it.
    connect(m_form->listWidget, &OvelaDeviceListView::connect_device_signal,
            ConnectServerHelper::instance(), &ConnectServerHelper::on_clicked_connect_device);

    m_refreshTimer.setObjectName(QStringLiteral("refreshTimer"));
    connect(&m_refreshTimer, &QTimer::timeout, this, &DevicesWidget::refreshTick);
    m_form->widget_30->setMouseTracking(true);
    // The refresh button is a plain QWidget without a clicked signal; eventFilter turns its mouse
    // events into the look and the action.
    m_form->widget_30->installEventFilter(this);
    // Refresh is pressed as the mouse does by a screen reader and by Space
    // or Return once Tab has reached it.
    m_form->widget_30->setAccessibleName(m_form->label_refresh->text());
    AccessiblePressItem::markForKeyboard(m_form->widget_30);
    setRefreshLook(RefreshLook::Normal);
    m_refreshTimer.start(m_refreshIntervalMs);
    m_mergeTimer.setObjectName(QStringLiteral("mergeTimer"));
    m_mergeTimer.setSingleShot(true);
    // A zero timer fires once the events already waiting have been handled, which lets painting
    // and input in between two slices of merging.
    m_mergeTimer.setInterval(0);
    connect(&m_mergeTimer, &QTimer::timeout, this, &DevicesWidget::mergeQueued);
}

// Defined where Form is complete, as unique_ptr needs to delete it.
DevicesWidget::~DevicesWidget() = default;

// A null batch adds nothing but still works on the queue. The first slice runs at once, within the
// call, so a small batch is usually listed without waiting for the timer.
void DevicesWidget::updateDevices(const DiscoveredDeviceList *batch)
{
    if (batch) {
        enqueue(*batch, false);
    }
    mergeQueued();
}

void DevicesWidget::updateCrossDevices(const DiscoveredDeviceList *batch)
{
    if (batch) {
        // A receiver heard on its IPv6 address too is listed once, by the
        // IPv4 address a press connects to: connections are IPv4 only, and
        // a second row that looks alike could never connect.
        DiscoveredDeviceList reachable;
        for (const DiscoveredDevice &device : *batch) {
            if (isValidIp(device.ip)) {
                reachable.append(device);
            }
        }
        // The new list carries the records alone, without the batch's probeAnswerers; enqueue does
        // not consult those for cross records.
        enqueue(reachable, true);
    }
    mergeQueued();
}

// Queues the records that need row work, at most kMaxQueuedRecords of them, with those the list
// marks KeptFirst ahead of the rest. One queue entry stands for one address and one way of hearing
// it, so repeated reports cannot lengthen the queue.
void DevicesWidget::enqueue(const DiscoveredDeviceList &batch, bool cross)
{
    OvelaDeviceListView *list = m_form->listWidget;
    for (const DiscoveredDevice &device : batch) {
        const bool answered = !cross && batch.probeAnswerers.contains(device.ip);
        // Asked for each record before the limit is looked at, so the list has heard of a receiver
        // even when its record is dropped below.
        const OvelaDeviceListView::RowWork work = list->hearDevice(device, cross, answered);
        if (work == OvelaDeviceListView::RowWork::None) {
            continue;
        }
        // The prefix keeps the two sources apart: an address heard both ways has an entry under "b
        // " and another under "c ", and neither overwrites the other.
        const QString key = (cross ? QLatin1String("c ") : QLatin1String("b ")) + device.ip;
        const auto queued = m_queued.find(key);
        if (queued != m_queued.end()) {
            // The newest data replaces the waiting record, which keeps its place in the queue, so
            // a receiver that reports often is not pushed back. The source needs no update, being
            // part of the key.
            queued->device = device;
            continue;
        }
        const bool keptFirst = work == OvelaDeviceListView::RowWork::KeptFirst;
        if (m_queueOrder.size() >= kMaxQueuedRecords) {
            // In a full queue an ordinary newcomer is dropped. A preferred one is dropped only
            // when the whole queue is preferred already, as there is then nobody to displace.
            if (!keptFirst || m_keptFirst >= m_queueOrder.size()) {
                m_dropped->note((device.ip + QLatin1Char(' ') + device.name).toUtf8());
                continue;
            }
            // The last of the rest waits for its next report instead.
            const QString last = m_queueOrder.takeLast();
            m_dropped->note((m_queued.take(last).device.ip).toUtf8());
        }
        m_queued.insert(key, Queued{device, cross});
        if (keptFirst) {
            // Goes behind the preferred entries already waiting and before the rest. With order
            // K1, b1, b2 and m_keptFirst 1, K2 is inserted at index 1, giving K1, K2, b1, b2 and
            // m_keptFirst 2.
            m_queueOrder.insert(m_keptFirst++, key);
        } else {
            m_queueOrder.append(key);
        }
    }
}

void DevicesWidget::mergeQueued()
{
    // A record at a time, each measured: a new row costs a widget and its
    // style, and the window answers between slices.
    QElapsedTimer spent;
    spent.start();
    // The time is checked between records, so a slice can overrun by the cost of the one it has
    // begun.
    while (!m_queueOrder.isEmpty() && spent.elapsed() < kMergeSliceMs) {
        // Preferred entries stand at the front, so each one taken shortens their run by one; once
        // ordinary entries are being taken the value is held at 0. Leaving it too high would let
        // enqueue insert preferred records too far back.
        m_keptFirst = qMax(0, m_keptFirst - 1);
        const Queued next = m_queued.take(m_queueOrder.takeFirst());
        m_form->listWidget->placeDevice(next.device, next.cross);
    }
    showCount();
    if (!m_queueOrder.isEmpty()) {
        // Starting a timer that is already running restarts it, so a batch that arrives between
        // slices does not add a second series of slices.
        m_mergeTimer.start();
    }
    // Sent after any merge that leaves rows in the list, not just when the first row appears, so
    // receivers must cope with repeats.
    if (m_form->listWidget->count() > 0) {
        emit devicesListed();
    }
}

void DevicesWidget::showCount()
{
    setFoundCount(m_form->listWidget->count(), m_form->listWidget->heardCount());
}

// Runs at each refresh interval and touches just the rows; queued records are left to mergeQueued.
// While the list stays empty the signal is repeated on every tick.
void DevicesWidget::refreshTick()
{
    m_form->listWidget->removeStaleDevices();
    showCount();
    if (m_form->listWidget->count() == 0) {
        emit signalShowEmpty();
    }
}

// Starts over with an empty list and an empty queue, so that records from before the refresh
// cannot reappear. No empty signal is sent here: receivers get a whole interval to report again
// before refreshTick decides that there are none.
void DevicesWidget::refreshDeviceList()
{
    m_queued.clear();
    m_queueOrder.clear();
    // Must fall together with the order: a stale value of 3 would make enqueue insert at index 3
    // of an empty list.
    m_keptFirst = 0;
    m_mergeTimer.stop();
    m_form->listWidget->clearDevices();
    m_refreshTimer.stop();
    m_refreshTimer.start(m_refreshIntervalMs);
}

void DevicesWidget::on_btn_refresh_devices_clicked()
{
    refreshDeviceList();
}

// Pausing holds back the removal of stale rows. New reports are still queued and merged, since
// m_mergeTimer is not touched. Resuming begins a full interval, whatever was left of the old one.
void DevicesWidget::pauseRefresh(bool pause)
{
    m_refreshTimer.stop();
    if (!pause) {
        m_refreshTimer.start(m_refreshIntervalMs);
    }
}

void DevicesWidget::setScale(float factor)
{
    // Stored before rescaleFonts, which reads it. At 1.5 the panel becomes 1386 by 780, and a 13
    // pixel font becomes 19, as fractions are cut off.
    m_scale = factor;
    resize(int(kDesignWidth * factor), int(kDesignHeight * factor));
    rescaleFonts();
}

void DevicesWidget::rescaleFonts()
{
    setPixelFont(m_form->lineEdit_pincode, int(13 * m_scale), QFont::Normal);
    setPixelFont(m_form->label_refresh, int(13 * m_scale), QFont::Bold);
    setPixelFont(m_form->label_device_list, int(11 * m_scale), QFont::Normal);
    setPixelFont(m_form->label_found, int(11 * m_scale), QFont::Normal);
    const int find = int(13 * m_scale);
    m_form->label_find->setFixedSize(find, find);
    const int fresh = int(16 * m_scale);
    m_form->label_fresh->setFixedSize(fresh, fresh);
}

void DevicesWidget::setFoundCount(int count)
{
    m_form->label_found->setText(QStringLiteral("%1 found").arg(count));
}

// Shows both numbers when the list holds fewer rows than receivers heard: 300 heard and 200 listed
// reads "300 found, 200 listed". Otherwise the row count alone is shown, even if heard is the
// smaller.
void DevicesWidget::setFoundCount(int listed, int heard)
{
    if (heard <= listed) {
        setFoundCount(listed);
        return;
    }
    m_form->label_found->setText(
        QStringLiteral("%1 found, %2 listed").arg(QString::number(heard), QString::number(listed)));
}

void DevicesWidget::connectByText(QString text)
{
    // Runs textChangeEvent before it returns, so the list is filtered and the text is in upper
    // case by the time the slot below reads it. An empty text or a busy helper makes that slot
    // return without a message.
    m_form->lineEdit_pincode->setText(text);
    on_btn_enter_clicked();
}

// Connects to a receiver only if the list knows it, using the record the list returns instead of
// the arguments. True means that the request was passed to the list, not that a connection came
// about.
bool DevicesWidget::connectListedDevice(QString ip, QString sn, QString name)
{
    DiscoveredDevice device;
    if (!m_form->listWidget->findDevice(ip, sn, name, device)) {
        return false;
    }
    // The order here is address, name, sn, while this method and findDevice take address, sn,
    // name. All are strings, so the compiler would accept a mix-up.
    m_form->listWidget->connect_device(device.ip, device.name, device.sn);
    return true;
}

void DevicesWidget::autoConnect()
{
    m_form->listWidget->autoConnect();
}

// Counts rows; records still waiting in the queue do not make the list non-empty.
bool DevicesWidget::isDeviceListEmpty() const
{
    return m_form->listWidget->count() == 0;
}

void DevicesWidget::clearSearchText()
{
    // If there was text, this goes through textChangeEvent as well and so passes an empty search
    // text to the list.
    m_form->lineEdit_pincode->clear();
}

void DevicesWidget::focusSearchEdit()
{
    m_form->lineEdit_pincode->setFocus();
}

void DevicesWidget::textChangeEvent(QString name)
{
    const QString upper = name.toUpper();
    if (upper != name) {
        // Runs this slot again with the upper-case text.
        m_form->lineEdit_pincode->setText(upper);
        // The nested call has already filtered the list and updated the history; without this
        // return both would happen again with the lower-case text. Typing "ab" therefore filters
        // once, by "AB".
        return;
    }
    m_form->listWidget->setSearchText(name);
    ConnectServerHelper::instance()->showIPConnectHistory(name);
}

void DevicesWidget::lineEditFocusChangeEvent(bool focused)
{
    LOG_DEBUG() << "DevicesWidget::lineEditFocusChangeEvent"
                << "::" << focused;
    // Gaining focus does not open the history; that happens in textChangeEvent when the text
    // changes.
    if (!focused) {
        ConnectServerHelper::instance()->hideIPConnectHistory();
    }
}

void DevicesWidget::on_btn_enter_clicked()
{
    const QString text = m_form->lineEdit_pincode->text();
    ConnectServerHelper *helper = ConnectServerHelper::instance();
    if (text.isEmpty() || helper->isBusy()) {
        return;
    }
    // Giving up the focus hides the history through lineEditFocusChangeEvent before the connection
    // begins.
    m_form->lineEdit_pincode->clearFocus();
    helper->on_btn_enter_clicked(text, false);
}

void DevicesWidget::on_btn_expansion_clicked(bool checked)
{
    emit showHistorySignal(checked);
}

// Replaces the style as a whole and stores no state, so the last call decides the look. The
// background is most opaque when hovered (180) and least when pressed (100), with 140 at rest.
void DevicesWidget::setRefreshLook(RefreshLook look)
{
    switch (look) {
    case RefreshLook::Normal:
        m_form->widget_30->setStyleSheet(
            refreshStyle("rgba(255,255,255,140)", "rgba(255,255,255,166)"));
        break;
    case RefreshLook::Hovered:
        m_form->widget_30->setStyleSheet(
            refreshStyle("rgba(255,255,255,180)", "rgba(255,255,255,220)"));
        break;
    case RefreshLook::Pressed:
        m_form->widget_30->setStyleSheet(
            refreshStyle("rgba(255,255,255,100)", "rgba(255,255,255,220)"));
        break;
    }
}

// Gives the refresh widget the behaviour of a button. Any mouse button changes the look, but only
// the left one refreshes, on release.
bool DevicesWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_form->widget_30) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            setRefreshLook(RefreshLook::Pressed);
            break;
        case QEvent::MouseButtonRelease:
            setRefreshLook(RefreshLook::Hovered);
            // The cast relies on the case label: an event of type MouseButtonRelease is a
            // QMouseEvent.
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
                refreshDeviceList();
                // Ends the handling of this release, so the widget itself does not receive it. The
                // other cases change the look and let the event go on to the widget.
                return true;
            }
            break;
        case QEvent::Enter:
            setRefreshLook(RefreshLook::Hovered);
            break;
        case QEvent::Leave:
            setRefreshLook(RefreshLook::Normal);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DevicesWidget::keyPressEvent(QKeyEvent *event)
{
    // The line edit passes Return on to its parent after handling it, which is how the key arrives
    // here. Without the focus test, Return pressed elsewhere in the panel would send whatever text
    // is in the field.
    if (event->key() == Qt::Key_Return && m_form->lineEdit_pincode->hasFocus()) {
        on_btn_enter_clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}
