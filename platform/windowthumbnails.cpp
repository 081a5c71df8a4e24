/*
 * Chooses the thumbnail service: the factory last set, or the X11 one when that is empty.
 */
#include "platform/windowthumbnails.h"

#include <mutex>

namespace
{
std::mutex s_factoryMutex;
WindowThumbnails::Factory s_factory;
} // namespace

WindowThumbnails::WindowThumbnails(QObject *parent) : QObject(parent) {}

WindowThumbnails::~WindowThumbnails() = default;

std::unique_ptr<WindowThumbnails> WindowThumbnails::create()
{
    {
        // The factory runs under this non-recursive lock and must not call back into create() or
        // setFactory().
        std::lock_guard<std::mutex> lock(s_factoryMutex);
        if (s_factory) {
            return s_factory();
        }
    }
    return createX11WindowThumbnails();
}

void WindowThumbnails::setFactory(Factory factory)
{
    std::lock_guard<std::mutex> lock(s_factoryMutex);
    s_factory = std::move(factory);
}
