/*
 * Answers questions about this machine's name and network by collecting raw facts and leaving the
 * choice among them to AdapterRules. The adapter table and the bearer state can each come from an
 * installed function instead of the system. These functions are process-wide, so setting or
 * resetting one affects every instance. No reading is kept here; each question about addresses or
 * network type reads again.
 */
#include "platform/hardinfomanager.h"

#include "platform/netadapters.h"

#include <QHostInfo>
#include <QMutex>
#include <QMutexLocker>

// The bearer classes are deprecated in Qt 5.15 but are the toolkit's only
// view of the active configurations.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
#include <QNetworkConfigurationManager>

namespace
{
// Guards both sources below.
QMutex s_sourceMutex;
HardInfoManager::AdapterTableSource s_source;
HardInfoManager::BearerSource s_bearerSource;
} // namespace

HardInfoManager::HardInfoManager(QObject *parent)
    : QObject(parent), m_configurationManager(std::make_unique<QNetworkConfigurationManager>())
{
}

HardInfoManager::~HardInfoManager() = default;

std::optional<AdapterTable> HardInfoManager::readAdapterTable()
{
    // The function is copied under the lock and called after its release. A slow source then
    // blocks nobody, one that calls a setter does not deadlock, and replacing it during the call
    // does not destroy the running copy.
    AdapterTableSource source;
    {
        QMutexLocker lock(&s_sourceMutex);
        source = s_source;
    }
    if (source) {
        // An installed source has the last word: if it yields no table, the system is not asked
        // instead.
        return source();
    }
    return NetAdapters::readSystemAdapterTable();
}

void HardInfoManager::setAdapterTableSource(AdapterTableSource source)
{
    QMutexLocker lock(&s_sourceMutex);
    s_source = std::move(source);
}

void HardInfoManager::resetAdapterTableSource()
{
    // An empty function tests as false, which sends readAdapterTable back to the system.
    setAdapterTableSource(AdapterTableSource());
}

void HardInfoManager::setBearerSource(BearerSource source)
{
    QMutexLocker lock(&s_sourceMutex);
    s_bearerSource = std::move(source);
}

void HardInfoManager::resetBearerSource()
{
    setBearerSource(BearerSource());
}

QString HardInfoManager::getLocalIp() const
{
    return AdapterRules::localIpFrom(readAdapterTable());
}

QStringList HardInfoManager::getPhysicalIps()
{
    return AdapterRules::physicalIpsFrom(readAdapterTable());
}

QString HardInfoManager::getMacAddress() const
{
    // A fixed text that does not depend on the adapters, so it cannot tell machines apart.
    return QStringLiteral("00:00:00:00:00:00");
}

QString HardInfoManager::getDeviceName() const
{
    return QHostInfo::localHostName();
}

QString HardInfoManager::getNetworkType() const
{
    BearerSource source;
    {
        QMutexLocker lock(&s_sourceMutex);
        source = s_bearerSource;
    }
    if (source) {
        const BearerState state = source();
        return AdapterRules::networkTypeFrom(state.online, state.active);
    }
    QList<AdapterRules::ActiveConfiguration> active;
    const bool online = m_configurationManager->isOnline();
    // When offline the list stays empty, and the rules get false with no configurations.
    if (online) {
        const QList<QNetworkConfiguration> configurations =
            m_configurationManager->allConfigurations(QNetworkConfiguration::Active);
        for (const QNetworkConfiguration &configuration : configurations) {
            active.append({configuration.bearerTypeName(), configuration.name()});
        }
    }
    return AdapterRules::networkTypeFrom(online, active);
}

QT_WARNING_POP
