/*
 * Shows the drop-down panel of remembered addresses and reports the one that is clicked. Each
 * showHistory call refills the inner list, which does the prefix filtering, and its row count
 * decides whether the panel is hidden or sized and shown. A click travels the other way: the
 * list's item is turned into a row number, the row into an address, and the address goes out as
 * ipClickSignal.
 */
#include "discovery/ipconnecthistorywidget.h"

#include "core/loghub.h"
#include "core/screenmetrics.h"
#include "discovery/ipconnectdatahelper.h"
#include "discovery/ipconnecthistorylistview.h"
#include "uikit/dialogcard.h"
#include "uikit/formhelpers.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>

using namespace FormHelpers;

struct IPConnectHistoryWidget::Form {
    IPConnectHistoryListView *listWidget = nullptr;

    void setupUi(QWidget *panel)
    {
        panel->setObjectName(QStringLiteral("IPConnectHistoryWidget"));
        // A starting size only: showHistory sets the size from the number of rows before the panel
        // is shown.
        panel->resize(264, 109);
        auto *horizontalLayout = box<QHBoxLayout>(panel, "horizontalLayout");
        // Room for the drawn shadow.
        horizontalLayout->setContentsMargins(10, 10, 10, 10);
        QWidget *widget = named(new QWidget(panel), "widget");
        horizontalLayout->addWidget(widget);
        auto *horizontalLayout_2 = box<QHBoxLayout>(widget, "horizontalLayout_2");
        listWidget = named(new IPConnectHistoryListView(widget), "listWidget");
        listWidget->setStyleSheet(
            QStringLiteral("QListView{\n\tborder: none; \ncolor:#333333;\n}\n"
                           "QListView::item:selected{\nbackground-color: #5555FF;    "
                           "background: #FFFFFF; \n}\n"));
        horizontalLayout_2->addWidget(listWidget);
        retranslateUi(panel);
    }

    void retranslateUi(QWidget *panel)
    {
        panel->setWindowTitle(QCoreApplication::translate("IPConnectHistoryWidget", "Form"));
    }
};

IPConnectHistoryWidget::IPConnectHistoryWidget(QWidget *parent)
    : QWidget(parent), m_form(std::make_unique<Form>())
{
    m_form->setupUi(this);
    // No window type: with a parent the panel stays a child widget.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint);
    // The widget fills no background of its own, so what lies around the card stays see-through
    // and paintEvent has to draw the card.
    setAttribute(Qt::WA_TranslucentBackground);
    connect(m_form->listWidget, &QListWidget::itemClicked, this,
            &IPConnectHistoryWidget::onItemClickedEvent);
    const int side = ScreenMetrics::screenMaxSide();
    if (side > 1920) {
        m_scale = float(side) / 1920.0f;
    }
}

IPConnectHistoryWidget::~IPConnectHistoryWidget() = default;

void IPConnectHistoryWidget::showHistory(QString input)
{
    if (IPConnectDataHelper::instance()->connectDataList().isEmpty()) {
        return;
    }
    const int rows = m_form->listWidget->updateData(input);
    // The history has entries here, so no rows means that none of them starts with the input.
    if (rows <= 0) {
        hide();
        return;
    }
    // The 22 pixels cover the layout's 10 above and 10 below with 2 to spare, and are not scaled.
    // Three rows give 264 x 112 at scale 1, and 352 x 142 on a screen side of 2560.
    resize(int(264 * m_scale), int(rows * 30 * m_scale + 22));
    show();
}

void IPConnectHistoryWidget::onItemClickedEvent(QListWidgetItem *item)
{
    LOG_DEBUG() << "IPConnectHistoryWidget::onItemClickedEvent";
    if (IPConnectDataHelper::instance()->connectDataList().isEmpty()) {
        return;
    }
    IPConnectHistoryListView *list = m_form->listWidget;
    for (int i = 0; i < list->count(); ++i) {
        // The signal carries only an item pointer, so the row is found by comparing pointers; ipAt
        // needs the row number.
        if (list->item(i) == item) {
            const QString ip = list->ipAt(i);
            if (!ip.isEmpty()) {
                emit ipClickSignal(ip);
            }
        }
    }
}

void IPConnectHistoryWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    DialogCard::paint(this, painter);
}
