#pragma once

#include <QString>

#include <array>
#include <atomic>

// The one process-wide table of the service ports of the receiver being
// connected. The connection coordinator puts it back to the defaults before
// every attempt and fills it from the receiver's port report; every channel
// that opens a socket to the receiver afterwards takes its port from here
// (a later change does not move a connection that is already open).
//
// Any thread may read or write: the slots are atomics, so a reader never sees
// a torn value even when a report is applied while it reads.
class socketPortTool
{
public:
    static socketPortTool *instance();

    int videoPort() const { return slot(0); }     // TCP, default 51030
    int rtspPort() const { return slot(1); }      // TCP, default 51040
    int heartbeatPort() const { return slot(2); } // TCP, default 51060
    int inputPort() const { return slot(3); }     // TCP, default 52020
    int statePort() const { return slot(4); }     // TCP, default 52030
    int moderatorPort() const { return slot(5); } // TCP, default 57395

    // All seven slots back to their defaults.
    void resetPorts();

    // Applies a receiver's port report (a JSON object with "hasChanged" and
    // "ports"); a report that cannot be used changes nothing. A port outside
    // 1..65535 leaves its slot as it was.
    void pausePortJson(const QString &text);

    static constexpr int kSlotCount = 7;
    static const std::array<int, kSlotCount> &defaultPorts();

private:
    socketPortTool();
    socketPortTool(const socketPortTool &) = delete;
    socketPortTool &operator=(const socketPortTool &) = delete;

    int slot(int index) const { return m_ports[index].load(std::memory_order_acquire); }

    std::array<std::atomic<int>, kSlotCount> m_ports;
};
