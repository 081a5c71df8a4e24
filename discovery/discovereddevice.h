#pragma once

#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>

#include <memory>

// One receiver as discovery reports it. A plain value: copies are independent.
//
// - name: the display name the receiver announced (may be empty).
// - ip:   always the sender address of the announcing datagram, never text
//         from its payload.
// - sn:   the receiver's feature word exactly as it spelled it after "sn="
//         (hexadecimal text such as "0x1f"); empty for receivers found by
//         multicast DNS, which therefore carry no feature word.
struct DiscoveredDevice {
    QString name;
    QString ip;
    QString sn;
};

inline bool operator==(const DiscoveredDevice &a, const DiscoveredDevice &b)
{
    return a.name == b.name && a.ip == b.ip && a.sn == b.sn;
}

// A receiver batch: the records one pass accepted, in the order accepted
// (one receiver may appear twice). Empty batches are never emitted. A list
// of records like any other, with one thing more for the list to choose by
// once it is full: the addresses among the senders whose replies answered
// this client's own probe (broadcast batches only; empty elsewhere).
struct DiscoveredDeviceList : QList<DiscoveredDevice> {
    using QList<DiscoveredDevice>::QList;
    DiscoveredDeviceList() = default;
    DiscoveredDeviceList(const QList<DiscoveredDevice> &records) : QList<DiscoveredDevice>(records)
    {
    }
    QSet<QString> probeAnswerers;
};

// A batch as a discovery thread hands it over: shared and read-only, so
// that it crosses to the receiving thread whole and goes with its last
// reader, however many slots are connected.
using DiscoveredDeviceBatch = std::shared_ptr<const DiscoveredDeviceList>;
Q_DECLARE_METATYPE(DiscoveredDeviceBatch)
