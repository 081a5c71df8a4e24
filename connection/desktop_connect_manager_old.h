#pragma once

#include "core/desktop_thread.h"

#include <QString>

// Keeps the text channel (TCP 8121) of a receiver without the moderator
// channel alive: once a second it sends "CHECKPASSWORD\r\n<client name>\r\n"
// (Latin-1) and reports whether the receiver still answers:
//   0 connecting, 1 connected (first reply, once per run),
//   2 lost (socket closed, or about five seconds of silence),
//   3 connection failed (not connected within 4000 ms).
// It ends by itself with 2 or 3, or silently when stopped (heard within a
// slice of its waits). The body runs on
// the worker's carrier thread, which owns the socket.
class desktop_connect_manager_old : public desktop_thread
{
    Q_OBJECT
public:
    // What report_status_signal carries; the numbers are the signal's.
    enum Report : int { Connecting = 0, Connected = 1, Lost = 2, ConnectFailed = 3 };

    explicit desktop_connect_manager_old(QString ip);
    ~desktop_connect_manager_old() override;

signals:
    void report_status_signal(int code);

protected:
    void run() override;

private:
    QString m_ip;
};
