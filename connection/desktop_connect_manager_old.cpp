/*
 * Watches one receiver by sending a periodic message over a blocking socket and turning its
 * answers, or their absence, into status reports. run first connects, then loops: send when due,
 * check the connection, wait for data. One counter grows with silence and falls to zero on any
 * data, whatever it says.
 */
#include "connection/desktop_connect_manager_old.h"

#include "connection/protocolconstants.h"
#include "connection/receivertextchannel.h"
#include "core/castsettings.h"
#include "core/ipv4text.h"
#include "core/loghub.h"
#include "core/socketchunks.h"
#include "core/socketwaits.h"
#include "core/tickclock.h"

#include <QTcpSocket>

#include <memory>

namespace
{
constexpr int kConnectWaitMs = 4000;
constexpr int kReadWaitMs = 1000;
constexpr uint32_t kSendIntervalMs = 1000;
constexpr int kSilentLimit = 10;
} // namespace

desktop_connect_manager_old::desktop_connect_manager_old(QString ip) : m_ip(std::move(ip))
{
    setThreadName(QStringLiteral("kv-keepalive"));
}

desktop_connect_manager_old::~desktop_connect_manager_old() = default;

void desktop_connect_manager_old::run()
{
    auto socket = std::make_unique<QTcpSocket>();
    // What the receiver answers is only looked at for being there: a chunk
    // at a time, the rest in the kernel.
    SocketChunks::bound(socket.get());
    const std::optional<QHostAddress> address = parseIpv4(m_ip);
    // Sent before the address is judged, so text that is no IPv4 address still gives Connecting
    // and then ConnectFailed.
    emit report_status_signal(Connecting);
    // The waits on the receiver are cut short by a stop: ending the
    // connection on a dead path does not wait for them.
    const auto running = [this] { return isThreadRunning(); };
    if (!address ||
        !SocketWaits::connectTo(socket.get(), *address, ProtocolConstants::kTextChannelPort,
                                kConnectWaitMs, running)) {
        emit report_status_signal(ConnectFailed);
        return;
    }

    bool replied = false;
    bool sentOnce = false;
    uint32_t lastSend = 0;
    int silent = 0;
    while (isThreadRunning()) {
        const uint32_t now = TickClock::now();
        // Unsigned subtraction survives the counter's wrap: lastSend 4294967040 and now 256 give
        // 512. sentOnce makes the first send immediate, as lastSend holds no real time yet.
        if (!sentOnce || uint32_t(now - lastSend) >= kSendIntervalMs) {
            socket->write(ReceiverTextCommand::keepAlive(CastSettings::getClientName()));
            socket->flush();
            lastSend = now;
            sentOnce = true;
            // Each send counts as silence until data arrives, and each empty wait adds one more. A
            // silent second thus adds about two, and the limit of 10 is reached in about five.
            ++silent;
        }
        if (socket->state() != QAbstractSocket::ConnectedState) {
            LOG_DEBUG() << "desktop_connect_manager_old::run"
                        << "the socket is not Connected";
            emit report_status_signal(Lost);
            return;
        }
        if (SocketWaits::readable(socket.get(), kReadWaitMs, running)) {
            if (!replied) {
                emit report_status_signal(Connected);
                replied = true;
            }
            SocketChunks::take(socket.get());
            silent = 0;
        } else {
            LOG_DEBUG() << "count ++";
            if (++silent >= kSilentLimit) {
                LOG_DEBUG() << "desktop_connect_manager timeout...";
                emit report_status_signal(Lost);
                return;
            }
        }
    }
}
