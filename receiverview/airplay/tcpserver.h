#pragma once

#include "receiverview/airplay/airplay_raopservice.h"

#include <cstdint>

// The built-in receiver's mirror stream server: accepts up to 8 IPv4 TCP
// connections, reassembles each one's packets and calls video_data for every
// complete packet, whatever its type, on its one server thread. Nothing is
// ever sent back.
//
// Each pass waits in poll() for at most 1005 ms on the listening socket
// (only while fewer than 8 connections are open, so a ninth waits in the
// backlog) and on every connection, then accepts at most one connection and
// reads up to 1024 bytes from each readable one. A peer that the peer check
// refuses is closed at accept (logged once per address, then counted), and
// an open stream is closed once the check refuses its peer (asked at its
// first read, then at most every 200 ms). A packet that can never fit ends
// its connection (logged). Transient accept errors are passed over; others
// end the thread for good.
struct tcpserver;

constexpr int kTcpServerSlots = 8;

// Nothing is opened here. `callbacks` must outlive the server.
tcpserver *tcpserver_create(uint16_t port, const DadOzerCallbacks *callbacks,
                            const char *listenAddress = nullptr);
// Stops first.
void tcpserver_destroy(tcpserver *server);
void tcpserver_set_peer_check(tcpserver *server, DadOzerPeerCheck check, void *hub);

// 1 started; 0 running already; -1 when the socket could not be made,
// bound or set up; -2 when listening failed.
int tcpserver_start(tcpserver *server);
// Asks the thread to end and joins it; open connections are closed.
void tcpserver_stop(tcpserver *server);
int tcpserver_is_running(tcpserver *server);
// The bound port (the given one, or the system's pick for 0).
uint16_t tcpserver_port(const tcpserver *server);
int tcpserver_open_count(tcpserver *server);
