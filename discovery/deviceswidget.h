#pragma once

#include "discovery/discovereddevice.h"

#include <QHash>
#include <QTimer>
#include <QWidget>

#include <memory>

// The device page's panel: the IP-or-PIN search field with a refresh
// control, the "AVAILABLE DEVICES" heading with its count, and the receiver
// list. Discovery batches are merged into the list; every 10 seconds the
// receivers that no batch reported since the previous tick are dropped, and
// an empty list is announced with signalShowEmpty(). What the user types goes
// to the connection coordinator, which tells an address, a PIN and a letter
// code apart. GUI thread only.
//
// Every record of a batch is heard by the list at once (a cheap note); the
// records that change a row are queued, one an address and path, the latest
// winning, those the list keeps first ahead of the rest (and in their place
// when the queue is full), and placed a record at a time, each pass of the event loop
// stopping after the first record that ends past kMergeSliceMs, so that
// however much a LAN announces, the window goes on answering between
// slices. The queue holds at most kMaxQueuedRecords records, and what does
// not fit is dropped through a log of a few lines a second. The count reads
// "N found", or "N found, M listed" when more receivers were heard than the
// list shows. What is typed into the search field also searches the list.
class UnaskedBytesLog;

class DevicesWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxQueuedRecords = 256;
    static constexpr int kMergeSliceMs = 8;

    explicit DevicesWidget(QWidget *parent = nullptr);
    ~DevicesWidget() override;

    // The caller keeps the batch; null changes nothing but the count. The
    // first slice is merged at once, the rest on the next passes.
    void updateDevices(const DiscoveredDeviceList *batch);
    void updateCrossDevices(const DiscoveredDeviceList *batch);
    // Records queued and not merged yet.
    int queuedRecords() const { return m_queueOrder.size(); }
    // Empties the list and restarts the sweep with a full period.
    void refreshDeviceList();
    // Stops the sweep (a cast runs); false starts it again with a full period.
    void pauseRefresh(bool pause);
    void setScale(float factor);
    void connectByText(QString text);
    // Connects to a listed receiver found by address, feature word or name.
    bool connectListedDevice(QString ip, QString sn, QString name);
    void autoConnect();
    bool isDeviceListEmpty() const;
    void clearSearchText();
    void focusSearchEdit();

    void setFoundCount(int count);
    // heard: receivers heard lately, listed or not.
    void setFoundCount(int listed, int heard);
    void rescaleFonts();

signals:
    void signalShowEmpty();
    // A merge left receivers in the list.
    void devicesListed();
    void showHistorySignal(bool show);

public slots:
    void textChangeEvent(QString name);
    void lineEditFocusChangeEvent(bool focused);
    void on_btn_refresh_devices_clicked();
    void on_btn_enter_clicked();
    void on_btn_expansion_clicked(bool checked);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    // The sweep: drops stale receivers, shows the count, announces an empty list.
    void refreshTick();
    // Merges queued records for about kMergeSliceMs.
    void mergeQueued();

private:
    enum class RefreshLook { Normal, Hovered, Pressed };
    void setRefreshLook(RefreshLook look);
    void enqueue(const DiscoveredDeviceList &batch, bool cross);

    struct Queued {
        DiscoveredDevice device;
        bool cross;
    };
    void showCount();

    struct Form;
    std::unique_ptr<Form> m_form;
    float m_scale = 1.0f;
    QTimer m_refreshTimer{this};
    int m_refreshIntervalMs = 10000;
    // Keyed by path and address; m_queueOrder holds the keys in order.
    QHash<QString, Queued> m_queued;
    QList<QString> m_queueOrder;
    // The first m_keptFirst keys of m_queueOrder are of records kept first.
    int m_keptFirst = 0;
    QTimer m_mergeTimer{this};
    std::unique_ptr<UnaskedBytesLog> m_dropped;
};
