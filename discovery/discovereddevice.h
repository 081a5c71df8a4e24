#pragma once

#include <QList>
#include <QString>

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
// (one receiver may appear twice). A discovery thread allocates it on the
// heap and emits it as void*; the one connected slot owns it and deletes it
// after use. Empty batches are never emitted.
using DiscoveredDeviceList = QList<DiscoveredDevice>;
