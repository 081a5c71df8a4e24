#pragma once

#include <QString>

#include <sys/types.h>

// A private X server for tests that need their own screen size (the shared
// one that test.sh starts is 1920x1080x24). The server picks a free display
// number itself (-displayfd); stop() or the destructor ends it.
class XvfbServer
{
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    // Starts Xvfb with one screen of the given size; true once it accepts
    // clients. Waits at most timeoutMs.
    bool start(int width, int height, int depth = 24, int timeoutMs = 10000);
    void stop();
    // ":N", or empty when not running.
    QString display() const { return m_display; }
    bool isRunning() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
    QString m_display;
};
