#pragma once

#include "discovery/deviceconnectstats.h"
#include "discovery/discovereddevice.h"

#include <QWidget>

#include <memory>

// One row of the receiver list: icon, name, address with its tag, and a
// Connect button whose click is passed on with the row's record. The row
// keeps its own copy of the record and never changes it; only the tag
// changes during its life. GUI thread only.
//
// Sizes follow the list scale factor: the screen's longer side over 1920
// when that side is longer, else 1.
class OvelaDeviceItemWidget : public QWidget
{
    Q_OBJECT
public:
    OvelaDeviceItemWidget(QWidget *parent, const DiscoveredDevice &device);
    ~OvelaDeviceItemWidget() override;

    // The address label shows the address, with " · " and the tag's text for
    // the recent and frequent tags. The same tag again changes nothing (no
    // text, no accessible description set anew).
    void setTag(DeviceTag tag);
    DiscoveredDevice device() const { return m_device; }

signals:
    void connect_device(QString ip, QString name, QString sn);

private slots:
    void on_btnConnect_clicked();

private:
    struct Form;
    std::unique_ptr<Form> m_form;
    const DiscoveredDevice m_device;
    int m_tag = -1; // none set yet
};
