#pragma once

#include "discovery/ipconnectdatahelper.h"

#include <QListWidget>

// The list of the typed-address drop-down: the stored addresses, newest
// first, that start with what was typed (case-sensitive; names are not
// searched). GUI thread only.
class IPConnectHistoryListView : public QListWidget
{
    Q_OBJECT
public:
    explicit IPConnectHistoryListView(QWidget *parent = nullptr);

    // Refills the list; the number of rows.
    int updateData(QString input);
    void addHistoryItem(const IPConnectData &record);
    // The address of a row; empty outside the rows.
    QString ipAt(int row) const;

    int rowHeight() const { return m_rowHeight; }

private:
    int m_rowHeight = 30;
    QList<IPConnectData> m_shown;
};
