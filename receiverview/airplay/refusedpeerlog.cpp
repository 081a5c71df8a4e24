#include "receiverview/airplay/refusedpeerlog.h"

#include "core/loghub.h"
#include "core/tickclock.h"

#include <QMutexLocker>

RefusedPeerLog::RefusedPeerLog(QString what) : m_what(std::move(what)) {}

void RefusedPeerLog::refused(const char *peer)
{
    const std::string address = peer != nullptr ? peer : "";
    const uint32_t now = TickClock::now();
    QMutexLocker lock(&m_mutex);
    if (m_logged.size() < kRememberedPeers && m_logged.insert(address).second) {
        LOG_WARN().noquote() << m_what << "from" << QString::fromStdString(address)
                             << "refused: not the receiver being viewed";
        return;
    }
    if (m_count == 0) {
        m_countSince = now;
    }
    ++m_count;
    const uint32_t elapsed = now - m_countSince;
    if (elapsed >= kCountPeriodMs) {
        LOG_WARN().noquote() << QStringLiteral("%1: %2 more refused in the last %3 s (not the "
                                               "receiver being viewed)")
                                    .arg(m_what, QString::number(m_count),
                                         QString::number(elapsed / 1000));
        m_count = 0;
    }
}
