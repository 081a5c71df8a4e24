#pragma once

// Owners of POSIX handles: a file descriptor (socket, eventfd, shared-memory
// object) and a memory mapping. Each closes what it holds exactly once, when
// it is reset or destroyed; neither is copyable.

#include <cstddef>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd &&other) noexcept : m_fd(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    // -1 when nothing is held.
    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    explicit operator bool() const { return isValid(); }

    void reset(int fd = -1)
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd = -1;
};

// A region from mmap(), unmapped when reset or destroyed.
class MappedRegion
{
public:
    MappedRegion() = default;
    ~MappedRegion() { reset(); }
    MappedRegion(const MappedRegion &) = delete;
    MappedRegion &operator=(const MappedRegion &) = delete;

    // Maps bytes of fd read-only and shared; false (errno set) when mmap fails.
    bool mapReadOnly(int fd, size_t bytes)
    {
        reset();
        void *view = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
        if (view == MAP_FAILED) {
            return false;
        }
        m_data = view;
        m_bytes = bytes;
        return true;
    }
    void reset()
    {
        if (m_data) {
            ::munmap(m_data, m_bytes);
        }
        m_data = nullptr;
        m_bytes = 0;
    }

    // Null when nothing is mapped.
    const void *data() const { return m_data; }
    size_t size() const { return m_bytes; }

private:
    void *m_data = nullptr;
    size_t m_bytes = 0;
};
