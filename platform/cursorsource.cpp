#include "platform/cursorsource.h"

#include "core/loghub.h"
#include "platform/backendfactory.h"
#include "platform/x11display.h"
#include "platform/x11errortrap.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace
{

BackendFactory<CursorSource> &backends()
{
    static BackendFactory<CursorSource> factory(&createX11CursorSource);
    return factory;
}

class X11CursorSource : public CursorSource
{
public:
    X11CursorSource()
    {
        m_display = openX11Display("CursorSource");
        if (m_display) {
            int eventBase = 0;
            int errorBase = 0;
            m_hasFixes = XFixesQueryExtension(m_display.get(), &eventBase, &errorBase);
        }
    }

    bool position(QPoint *position, bool *showing) override
    {
        if (!m_display) {
            return false;
        }
        Display *display = m_display.get();
        Window root = 0;
        Window child = 0;
        int rootX = 0;
        int rootY = 0;
        int winX = 0;
        int winY = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY,
                           &winX, &winY, &mask)) {
            return false;
        }
        *position = QPoint(rootX, rootY);
        *showing = true;
        return true;
    }

    bool read(CursorImage *image) override
    {
        *image = CursorImage();
        if (!m_display || !m_hasFixes) {
            return false;
        }
        X11ErrorTrap trap(m_display.get());
        const X11FreePtr<XFixesCursorImage> cursor(XFixesGetCursorImage(m_display.get()));
        if (!cursor || trap.failed()) {
            return false;
        }
        image->position = QPoint(cursor->x, cursor->y);
        image->hotSpot = QPoint(cursor->xhot, cursor->yhot);
        image->serial = cursor->cursor_serial;
        image->showing = cursor->width > 0 && cursor->height > 0;
        if (image->showing) {
            image->kind = CursorImage::Kind::Colour;
            image->width = cursor->width;
            image->height = cursor->height;
            const size_t count = static_cast<size_t>(cursor->width) * cursor->height;
            image->argb.resize(count);
            unpremultiplyArgb(cursor->pixels, count, image->argb.data());
        }
        return image->showing;
    }

private:
    X11DisplayPtr m_display;
    bool m_hasFixes = false;
};

} // namespace

CursorSource::~CursorSource() = default;

std::unique_ptr<CursorSource> CursorSource::create()
{
    return backends().create();
}

void CursorSource::setFactory(Factory factory)
{
    backends().setFactory(std::move(factory));
}

std::unique_ptr<CursorSource> createX11CursorSource()
{
    return std::make_unique<X11CursorSource>();
}

void unpremultiplyArgb(const unsigned long *source, size_t count, uint32_t *target)
{
    for (size_t i = 0; i < count; ++i) {
        const uint32_t pixel = static_cast<uint32_t>(source[i]);
        const uint32_t alpha = pixel >> 24;
        if (alpha == 0) {
            target[i] = 0;
            continue;
        }
        if (alpha == 255) {
            target[i] = pixel;
            continue;
        }
        auto channel = [&](int shift) {
            const uint32_t value = ((pixel >> shift) & 0xFF) * 255 / alpha;
            return (value > 255 ? 255 : value) << shift;
        };
        target[i] = (alpha << 24) | channel(16) | channel(8) | channel(0);
    }
}
