/*
 * Makes a descriptor move-only: a move leaves -1 in the source, so one object at a time closes it.
 */
#pragma once

#include <unistd.h>

#include <utility>

// Owns one POSIX file descriptor (a socket, an eventfd) and closes it.
class SocketFd
{
public:
    SocketFd() = default;
    explicit SocketFd(int fd) : m_fd(fd) {}
    ~SocketFd() { reset(); }
    SocketFd(SocketFd &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    SocketFd &operator=(SocketFd &&other) noexcept
    {
        if (this != &other) {
            reset(std::exchange(other.m_fd, -1));
        }
        return *this;
    }
    SocketFd(const SocketFd &) = delete;
    SocketFd &operator=(const SocketFd &) = delete;

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    // Closes the held descriptor before storing fd, so fd must not be the one already held.
    // Without an argument it just closes.
    void reset(int fd = -1)
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }

private:
    int m_fd = -1;
};
