/*
 * Chooses the window list's back end, a factory set beforehand winning over X11, and draws the
 * fallback icon.
 */
#include "platform/windowlist.h"

#include <QPainter>

#include <mutex>

namespace
{
std::mutex s_factoryMutex;
WindowList::Factory s_factory;
} // namespace

WindowList::~WindowList() = default;

std::unique_ptr<WindowList> WindowList::create()
{
    {
        // Held while the factory runs, so a factory must not call create() or setFactory() itself.
        std::lock_guard<std::mutex> lock(s_factoryMutex);
        if (s_factory) {
            return s_factory();
        }
    }
    return createX11WindowList();
}

void WindowList::setFactory(Factory factory)
{
    std::lock_guard<std::mutex> lock(s_factoryMutex);
    s_factory = std::move(factory);
}

QImage WindowList::defaultIcon()
{
    // A 16-pixel window: a blue title bar over a white client area.
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setPen(QColor(0x30, 0x30, 0x30));
    painter.setBrush(Qt::white);
    painter.drawRect(1, 2, 13, 11);
    // The outline covers x 1 to 14; this fill, x 2 to 13, stays inside it.
    painter.fillRect(2, 3, 12, 3, QColor(0x26, 0x73, 0xD9));
    return icon;
}
