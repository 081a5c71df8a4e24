/*
 * Fills a list widget with the remembered addresses that begin with the typed text, and turns a
 * row number back into its address. A refill empties the widget and m_shown together and then
 * appends to both in one order, so row i of the widget is entry i of m_shown. The address lookup
 * for a clicked row rests on that pairing.
 */
#include "discovery/ipconnecthistorylistview.h"

#include "core/loghub.h"
#include "core/screenmetrics.h"
#include "discovery/ipconnecthistoryitem.h"
#include "discovery/logtext.h"

IPConnectHistoryListView::IPConnectHistoryListView(QWidget *parent) : QListWidget(parent)
{
    const int side = ScreenMetrics::screenMaxSide();
    if (side > 1920) {
        // Multiplied before dividing to keep the integer precision: a side of 2560 gives 76800 /
        // 1920 = 40 pixels.
        m_rowHeight = side * 30 / 1920;
    }
    setFocusPolicy(Qt::NoFocus);
}

int IPConnectHistoryListView::updateData(QString input)
{
    // The input is what the person is typing (an address or a PIN): its
    // length only.
    LOG_DEBUG() << "IPConnectHistoryListView::updateData"
                << " input length:" << input.size();
    clear();
    m_shown.clear();
    const QList<IPConnectData> records = IPConnectDataHelper::instance()->connectDataList();
    if (records.isEmpty()) {
        return 0;
    }
    QList<IPConnectData> kept;
    if (!input.isEmpty()) {
        LOG_DEBUG() << "input is not Empty";
    } else {
        LOG_DEBUG() << "input isEmpty";
    }
    for (int i = records.size() - 1; i >= 0; --i) {
        if (input.isEmpty() || records.at(i).ip.startsWith(input, Qt::CaseSensitive)) {
            kept.append(records.at(i));
        }
    }
    for (const IPConnectData &record : kept) {
        addHistoryItem(record);
        m_shown.append(record);
    }
    return kept.size();
}

void IPConnectHistoryListView::addHistoryItem(const IPConnectData &record)
{
    // Giving the list as parent appends the item at the end, so rows keep the order of the calls.
    auto *item = new QListWidgetItem(this);
    item->setSizeHint(QSize(m_rowHeight, m_rowHeight));
    setItemWidget(item, new IPConnectHistoryItem(this, record));
}

QString IPConnectHistoryListView::ipAt(int row) const
{
    if (row < 0 || row >= m_shown.size()) {
        return QString();
    }
    return m_shown.at(row).ip;
}
