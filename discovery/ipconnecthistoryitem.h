#pragma once

#include "discovery/ipconnectdatahelper.h"

#include <QWidget>

#include <memory>

class QLabel;

// One row of the typed-address drop-down: "address (name)", or the address
// and a blank when the name is blank, cut with an ellipsis to 240 pixels
// (times the screen's longer side over 1920 on larger screens).
class IPConnectHistoryItem : public QWidget
{
    Q_OBJECT
public:
    IPConnectHistoryItem(QWidget *parent, const IPConnectData &record);
    ~IPConnectHistoryItem() override;

    QString text() const;

private:
    struct Form;
    std::unique_ptr<Form> m_form;
    float m_scale = 1.0f;
    int m_elideWidth = 240;
};
