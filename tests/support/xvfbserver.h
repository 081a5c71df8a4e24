#pragma once

#include <QString>

#include <functional>
#include <string>

#include <sys/types.h>

// A private X server that a test starts: it takes the first display number
// whose lock file and socket are free and ends with stop(), the destructor
// or the test process.
class PrivateXServer
{
public:
    PrivateXServer() = default;
    virtual ~PrivateXServer();
    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;

    void stop();
    // ":N", or empty when not running.
    QString display() const { return m_display; }
    bool isRunning() const { return m_pid > 0; }

protected:
    // Runs a server that execs in the forked child with the display it is
    // to take (":N"), its output gone; true once it accepts clients. An exit
    // with 127 (the program is missing) gives up at once.
    bool startServer(const std::function<void(const std::string &display)> &execInChild,
                     int timeoutMs);

private:
    pid_t m_pid = -1;
    QString m_display;
};

// A private Xvfb for tests that need their own screen size (the shared one
// that test.sh starts is 1920x1080x24).
class XvfbServer : public PrivateXServer
{
public:
    // Starts Xvfb with one screen of the given size; true once it accepts
    // clients. Waits at most timeoutMs.
    bool start(int width, int height, int depth = 24, int timeoutMs = 10000);
};
