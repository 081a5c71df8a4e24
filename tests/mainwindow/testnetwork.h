#pragma once

// A PC with a network for the whole window's tests: a test's namespace has
// only loopback, and three network checks without a local address (6 s)
// would end the connection under test. One wired adapter on a loopback
// address, with a gateway.

#include "core/adaptertable.h"
#include "platform/hardinfomanager.h"

// The table of that one adapter.
inline AdapterTable wiredTestTable()
{
    AdapterRecord wired;
    wired.name = QStringLiteral("eth0");
    wired.description = QStringLiteral("eth0 (e1000e)");
    wired.type = AdapterRules::kTypeEthernet;
    wired.address = QStringLiteral("127.0.0.9");
    wired.gateway = QStringLiteral("127.0.0.1");
    return AdapterTable{wired};
}

inline void useWiredTestAdapter()
{
    HardInfoManager::setAdapterTableSource(
        [] { return std::optional<AdapterTable>(wiredTestTable()); });
}
