#pragma once

#include <functional>
#include <memory>
#include <mutex>

// Where a platform layer's create() gets its back end: the real one, unless
// a test has installed a factory of its own (setFactory), until it installs
// an empty one again. Any thread may create; the factory is called outside
// the lock, so it may create other back ends itself.
template <typename Interface> class BackendFactory
{
public:
    using Factory = std::function<std::unique_ptr<Interface>()>;
    using RealBackend = std::unique_ptr<Interface> (*)();

    explicit BackendFactory(RealBackend real) : m_real(real) {}

    std::unique_ptr<Interface> create() const
    {
        const Factory factory = installed();
        return factory ? factory() : m_real();
    }
    void setFactory(Factory factory)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_factory = std::move(factory);
    }
    // True while a test's factory replaces the real back end.
    bool isReplaced() const { return static_cast<bool>(installed()); }

private:
    Factory installed() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_factory;
    }

    const RealBackend m_real;
    mutable std::mutex m_mutex;
    Factory m_factory;
};
