#include "receiverview/airplay/refusedpeerlog.h"

#include "core/loghub.h"
#include "core/tickclock.h"

#include <QMutexLocker>

RefusedPeerLog::RefusedPeerLog(QString what) : m_what(std::move(what)) {}

bool RefusedPeerLog::mayName(uint32_t now)
{
    if (m_named == 0 || now - m_namedSince >= kCountPeriodMs) {
        m_named = 0;
        m_namedSince = now;
    }
    return m_named < kNamedPerPeriod;
}

void RefusedPeerLog::remember(const std::string &address)
{
    if (m_order.size() >= kRememberedPeers) {
        m_logged.erase(m_order.front());
        m_order.pop_front();
    }
    m_logged.insert(address);
    m_order.push_back(address);
}

void RefusedPeerLog::refused(const char *peer)
{
    const std::string address = peer != nullptr ? peer : "";
    const uint32_t now = TickClock::now();
    QMutexLocker lock(&m_mutex);
    if (m_logged.count(address) == 0 && mayName(now)) {
        ++m_named;
        remember(address);
        KIVRUN_LOG_FOR(LogLevel::Warn, m_what).noquote()
            << m_what << "from" << QString::fromStdString(address)
            << "refused: not the receiver being viewed";
        return;
    }
    if (m_count == 0) {
        m_countSince = now;
    }
    ++m_count;
    const uint32_t elapsed = now - m_countSince;
    if (elapsed >= kCountPeriodMs) {
        KIVRUN_LOG_FOR(LogLevel::Warn, m_what).noquote()
            << QStringLiteral("%1: %2 more refused in the last %3 s (not the "
                              "receiver being viewed)")
                   .arg(m_what, QString::number(m_count), QString::number(elapsed / 1000));
        m_count = 0;
    }
}
