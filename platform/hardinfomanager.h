#pragma once

#include "core/adaptertable.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QNetworkConfigurationManager;

// The PC's own place on the network: the address to announce, the addresses
// of physical adapters that reach a gateway, the MAC text, the host name and
// the active network's kind. No cache: every call reads the system afresh.
// Nothing is logged and nothing is shown; callers test for empty results.
//
// getLocalIp, getPhysicalIps, getMacAddress and getDeviceName may be called
// from any thread. getNetworkType uses the instance's configuration manager
// and belongs to the thread that owns the instance.
class HardInfoManager : public QObject
{
    Q_OBJECT
public:
    explicit HardInfoManager(QObject *parent = nullptr);
    ~HardInfoManager() override;

    // The preferred IPv4 address (dotted), or an empty text.
    QString getLocalIp() const;
    // Addresses of wired or wireless adapters with a gateway, possibly empty.
    static QStringList getPhysicalIps();
    // Always "00:00:00:00:00:00".
    QString getMacAddress() const;
    // The host name; empty when the system gives none.
    QString getDeviceName() const;
    // The active wireless configuration's name, or "Ethernet", or "NULL".
    QString getNetworkType() const;

    // Where the adapter table comes from: the system's by default. Tests put
    // a fixed table (or std::nullopt for an unreadable one) in place until
    // resetAdapterTableSource(). Safe to call while other threads read.
    using AdapterTableSource = std::function<std::optional<AdapterTable>()>;
    static void setAdapterTableSource(AdapterTableSource source);
    static void resetAdapterTableSource();

    // What the bearer layer says (online, and the active configurations):
    // the toolkit's by default. A test's network namespace has no bearer, so
    // tests put a fixed answer in place until resetBearerSource().
    struct BearerState {
        bool online = false;
        QList<AdapterRules::ActiveConfiguration> active;
    };
    using BearerSource = std::function<BearerState()>;
    static void setBearerSource(BearerSource source);
    static void resetBearerSource();

private:
    static std::optional<AdapterTable> readAdapterTable();

    std::unique_ptr<QNetworkConfigurationManager> m_configurationManager;
};
