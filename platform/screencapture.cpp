#include "platform/screencapture.h"

#include "core/loghub.h"
#include "platform/backendfactory.h"
#include "platform/desktopcomposition.h"
#include "platform/x11display.h"
#include "platform/x11errortrap.h"
#include "platform/x11frameextents.h"
#include "platform/x11shmsegment.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>

#include <cstring>
#include <mutex>
#include <set>

namespace
{

BackendFactory<ScreenCapture> &backends()
{
    static BackendFactory<ScreenCapture> factory(&createX11ScreenCapture);
    return factory;
}

// libXext keeps one list of the displays that use XShm for the whole
// process and does not guard it against threads: a display that joins or
// leaves it (its first XShm call, its close) while another thread makes an
// XShm call corrupts the heap. The instances of different threads (the
// window scan's, the thumbnails', the cast's) therefore open their displays,
// make their XShm calls and close their displays under this one lock.
std::mutex &xshmMutex()
{
    static std::mutex mutex;
    return mutex;
}

struct XImageDeleter {
    void operator()(XImage *image) const
    {
        if (image) {
            XDestroyImage(image);
        }
    }
};
using XImagePtr = std::unique_ptr<XImage, XImageDeleter>;

// The pixel layout that can be copied row by row: 32 bits a pixel, 8-bit
// channels in B, G, R order in memory (little-endian 0x00RRGGBB).
bool isPackedBgrx(const XImage *image)
{
    return image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 &&
           image->green_mask == 0xFF00 && image->blue_mask == 0xFF && image->byte_order == LSBFirst;
}

int channelShift(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1UL)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

int channelBits(unsigned long mask)
{
    mask >>= channelShift(mask);
    int bits = 0;
    while (mask & 1UL) {
        mask >>= 1;
        ++bits;
    }
    return bits;
}

uint8_t scaleChannel(unsigned long pixel, unsigned long mask)
{
    const int bits = channelBits(mask);
    if (bits == 0) {
        return 0;
    }
    const unsigned long value = (pixel & mask) >> channelShift(mask);
    return static_cast<uint8_t>(value * 255 / ((1UL << bits) - 1));
}

constexpr uint32_t kOpaque = 0xFF000000u;

// The fourth byte of an X pixel word is whatever the server keeps there: the
// alpha of a 32-bit window drawn without a compositor, what a compositor left
// on the root, or nothing. Qt reads these pictures as 0xffRRGGBB and copies
// them as they are into a translucent window (the main window's live
// preview), where a zero shows what lies behind the window; so every picture
// handed out is made opaque, a translucent window's colours over black.
void copyRowOpaque(uint32_t *out, const uint8_t *in, int w)
{
    for (int col = 0; col < w; ++col) {
        uint32_t pixel;
        std::memcpy(&pixel, in + static_cast<size_t>(col) * 4, 4);
        out[col] = pixel | kOpaque;
    }
}

// Rows of w pixels at pitch bytes made opaque where they lie.
void makeOpaque(uint8_t *pixels, int w, int h, int pitch)
{
    for (int row = 0; row < h; ++row) {
        auto *line = reinterpret_cast<uint32_t *>(pixels + static_cast<size_t>(row) * pitch);
        for (int col = 0; col < w; ++col) {
            line[col] |= kOpaque;
        }
    }
}

// Copies an image of w x h into dst at (dx, dy) of a dstWidth-wide frame,
// opaque; false, with nothing copied, when the image does not say where its
// colours lie (no channel masks): read as they stand, its pixels would all
// be black.
bool copyImage(const XImage *image, int w, int h, uint8_t *dst, int dstWidth, int dx, int dy)
{
    if (!image->red_mask || !image->green_mask || !image->blue_mask) {
        return false;
    }
    const size_t dstStride = static_cast<size_t>(dstWidth) * 4;
    if (isPackedBgrx(image)) {
        for (int row = 0; row < h; ++row) {
            uint8_t *out = dst + (dy + row) * dstStride + static_cast<size_t>(dx) * 4;
            copyRowOpaque(reinterpret_cast<uint32_t *>(out),
                          reinterpret_cast<const uint8_t *>(image->data) +
                              static_cast<size_t>(row) * image->bytes_per_line,
                          w);
        }
        return true;
    }
    // Other visuals (16-bit, odd masks) go pixel by pixel: slow but right.
    for (int row = 0; row < h; ++row) {
        uint8_t *out = dst + (dy + row) * dstStride + static_cast<size_t>(dx) * 4;
        for (int col = 0; col < w; ++col) {
            const unsigned long pixel = XGetPixel(const_cast<XImage *>(image), col, row);
            out[col * 4 + 0] = scaleChannel(pixel, image->blue_mask);
            out[col * 4 + 1] = scaleChannel(pixel, image->green_mask);
            out[col * 4 + 2] = scaleChannel(pixel, image->red_mask);
            out[col * 4 + 3] = 0xFF;
        }
    }
    return true;
}

// An image header over a shared segment: the segment's memory is not the
// header's to free.
struct ShmHeaderDeleter {
    void operator()(XImage *image) const
    {
        if (image) {
            image->data = nullptr;
            XDestroyImage(image);
        }
    }
};
using ShmHeaderPtr = std::unique_ptr<XImage, ShmHeaderDeleter>;

// The root's picture of one size in a segment of its own.
class ShmSegment
{
public:
    XImage *image() const { return m_image.get(); }
    QSize size() const { return m_size; }
    std::shared_ptr<uint8_t> shared() const { return m_segment.shared(); }
    // A picture read into it is still held outside: not to be read into.
    bool isHeld() const { return m_segment.isShared(); }

    bool create(Display *display, const QSize &size)
    {
        release();
        const int screen = DefaultScreen(display);
        m_image.reset(XShmCreateImage(display, DefaultVisual(display, screen),
                                      DefaultDepth(display, screen), ZPixmap, nullptr,
                                      m_segment.info(), size.width(), size.height()));
        if (!m_image) {
            LOG_WARN() << "ScreenCapture: XShmCreateImage failed" << size;
            return false;
        }
        const size_t bytes = static_cast<size_t>(m_image->bytes_per_line) * size.height();
        if (!m_segment.attach(display, bytes)) {
            LOG_WARN() << "ScreenCapture: shared memory for the screen:" << m_segment.failure();
            m_image.reset();
            return false;
        }
        m_image->data = m_segment.address();
        m_size = size;
        return true;
    }

    void release()
    {
        m_image.reset();
        m_segment.release();
        m_size = QSize();
    }

private:
    // Declared after the segment, so that the header goes first.
    X11ShmSegment m_segment;
    ShmHeaderPtr m_image;
    QSize m_size;
};

// The root's pictures in at most two segments: a read goes into one whose
// last picture nobody outside holds, so a picture handed out is never
// overwritten under its holder (who reads the previous frame while the next
// is read, or keeps one after a failed read). With both held, the older one
// is given up to its holder and made anew.
class ShmRing
{
public:
    // A segment of that size that no share outside holds; null when XShm
    // refuses one (logged by the segment).
    ShmSegment *take(Display *display, const QSize &size)
    {
        ShmSegment *chosen = nullptr;
        for (ShmSegment &segment : m_segments) {
            if (!segment.isHeld() && segment.size() == size) {
                chosen = &segment;
                break;
            }
        }
        if (!chosen) {
            for (ShmSegment &segment : m_segments) {
                if (!segment.isHeld()) {
                    chosen = &segment;
                    break;
                }
            }
        }
        if (!chosen) {
            chosen = &m_segments[m_next];
        }
        m_next = chosen == &m_segments[0] ? 1 : 0;
        if (chosen->size() != size || chosen->isHeld()) {
            if (!chosen->create(display, size)) {
                return nullptr;
            }
        }
        return chosen;
    }

    void release()
    {
        for (ShmSegment &segment : m_segments) {
            segment.release();
        }
    }

private:
    ShmSegment m_segments[2];
    int m_next = 0; // the one to give up when both are held
};

// A shared segment for reading drawables of any size, depth and visual (the
// windows' pixmaps): it grows to the largest picture asked for and stays;
// each read makes its own image header over it.
class ShmPool
{
public:
    // Reads rect of the drawable (of that depth and visual) into the
    // segment; null when XShm refuses.
    XImage *read(Display *display, Drawable drawable, Visual *visual, int depth, const QRect &rect)
    {
        m_image.reset();
        ShmHeaderPtr image(XShmCreateImage(display, visual, static_cast<unsigned int>(depth),
                                           ZPixmap, nullptr, m_segment.info(), rect.width(),
                                           rect.height()));
        if (!image) {
            return nullptr;
        }
        const size_t bytes = static_cast<size_t>(image->bytes_per_line) * rect.height();
        if (bytes > m_segment.size() && !m_segment.attach(display, bytes)) {
            // The caller falls back to the plain read; said once, not once a frame.
            if (!m_refusedOnce) {
                LOG_WARN() << "ScreenCapture: shared memory for windows:" << m_segment.failure();
                m_refusedOnce = true;
            }
            return nullptr;
        }
        image->data = m_segment.address();
        X11ErrorTrap trap(display, X11ErrorTrap::Span::OneReply);
        if (!XShmGetImage(display, drawable, image.get(), rect.x(), rect.y(), AllPlanes) ||
            trap.failed()) {
            return nullptr;
        }
        m_image = std::move(image);
        return m_image.get();
    }

    void release()
    {
        m_image.reset();
        m_segment.release();
    }

private:
    X11ShmSegment m_segment;
    ShmHeaderPtr m_image;
    bool m_refusedOnce = false;
};

class X11ScreenCapture : public ScreenCapture
{
public:
    X11ScreenCapture()
    {
        std::lock_guard<std::mutex> lock(xshmMutex());
        m_display = openX11Display("ScreenCapture");
        if (m_display) {
            m_root = DefaultRootWindow(m_display.get());
            m_screenSize = QSize(DisplayWidth(m_display.get(), DefaultScreen(m_display.get())),
                                 DisplayHeight(m_display.get(), DefaultScreen(m_display.get())));
            m_useShm = XShmQueryExtension(m_display.get());
            int eventBase = 0;
            int errorBase = 0;
            m_hasComposite = XCompositeQueryExtension(m_display.get(), &eventBase, &errorBase);
        }
    }

    ~X11ScreenCapture() override
    {
        std::lock_guard<std::mutex> lock(xshmMutex());
        m_shm.release();
        m_pool.release();
        m_display.reset();
    }

    bool grabRect(const QRect &rect, uint8_t *dst) override
    {
        if (!m_display || rect.isEmpty() || !dst) {
            return false;
        }
        const QRect visible = rect.intersected(QRect(QPoint(0, 0), m_screenSize));
        if (visible != rect) {
            std::memset(dst, 0, static_cast<size_t>(rect.width()) * rect.height() * 4);
        }
        if (visible.isEmpty()) {
            return true;
        }
        const int dx = visible.x() - rect.x();
        const int dy = visible.y() - rect.y();
        if (m_useShm && grabWithShm(visible, dst, rect.width(), dx, dy)) {
            return true;
        }
        return grabWithGetImage(m_root, visible, dst, rect.width(), dx, dy);
    }

    bool grabRectInPlace(const QRect &rect, std::shared_ptr<uint8_t> *pixels, int *pitch) override
    {
        if (!m_display || rect.isEmpty() || !pixels || !pitch) {
            return false;
        }
        pixels->reset();
        const size_t packedBytes = static_cast<size_t>(rect.width()) * rect.height() * 4;
        if (m_useShm && QRect(QPoint(0, 0), m_screenSize).contains(rect)) {
            if (const ShmSegment *segment = readWithShm(rect)) {
                const XImage *image = segment->image();
                if (isPackedBgrx(image)) {
                    // The segment is ours until the next read: made opaque there.
                    if (m_inPlaceOpaque) {
                        makeOpaque(reinterpret_cast<uint8_t *>(image->data), rect.width(),
                                   rect.height(), image->bytes_per_line);
                    }
                    *pixels = segment->shared();
                    *pitch = image->bytes_per_line;
                    return true;
                }
                uint8_t *copy = freeCopy(packedBytes);
                if (copyImage(image, rect.width(), rect.height(), copy, rect.width(), 0, 0)) {
                    *pixels = std::shared_ptr<uint8_t>(m_copy, copy);
                    *pitch = rect.width() * 4;
                    return true;
                }
            }
        }
        uint8_t *copy = freeCopy(packedBytes);
        if (!grabRect(rect, copy)) {
            return false;
        }
        *pixels = std::shared_ptr<uint8_t>(m_copy, copy);
        *pitch = rect.width() * 4;
        return true;
    }

    void setInPlaceOpaque(bool opaque) override { m_inPlaceOpaque = opaque; }

    bool grabWindow(HWND window, QSize *size, std::vector<uint8_t> *pixels,
                    WindowSource *source) override
    {
        if (!m_display || !window || !size || !pixels) {
            return false;
        }
        Display *display = m_display.get();
        X11ErrorTrap trap(display);
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, window, &attributes) || trap.failed()) {
            noteMiss(window, "is gone");
            return false;
        }
        const int border = attributes.border_width;
        const QSize inside(attributes.width, attributes.height);
        if (inside.isEmpty() || attributes.map_state != IsViewable) {
            noteMiss(window, "is not viewable");
            return false;
        }
        // What a person sees of the window itself: its inside, without the
        // X border (a tiling manager draws its border on the window, not
        // in a frame), and a client-side-decorated window without the
        // invisible margin its shadow is drawn in. In the window's outer
        // coordinates, which the pixmaps use.
        const QRect visible =
            X11FrameExtents::visibleRect(inside,
                                         X11FrameExtents::invisibleMargins(display, window, inside))
                .translated(border, border);
        pixels->resize(static_cast<size_t>(visible.width()) * visible.height() * 4);
        *size = visible.size();

        // Only a running compositor keeps windows in pixmaps of their own
        // (holding covered parts too). Redirecting a window ourselves leaves
        // it black until its client redraws, on the screen as well, so
        // without a compositor the screen serves.
        if (m_hasComposite && hasCompositor() &&
            grabFromPixmap(window, attributes, visible, pixels->data())) {
            m_missed.erase(window);
            if (source) {
                *source = WindowSource::Composited;
            }
            return true;
        }
        Window child = 0;
        int x = 0;
        int y = 0;
        if (!XTranslateCoordinates(display, window, m_root, visible.x() - border,
                                   visible.y() - border, &x, &y, &child) ||
            trap.failed()) {
            noteMiss(window, "is gone");
            return false;
        }
        if (!grabRect(QRect(QPoint(x, y), visible.size()), pixels->data())) {
            noteMiss(window, "cannot be read");
            return false;
        }
        m_missed.erase(window);
        if (source) {
            *source = WindowSource::Screen;
        }
        return true;
    }

private:
    // The window's picture from the pixmap the compositor keeps: the
    // window's own when it is redirected (a top-level window, or one whose
    // depth differs from its parent's), else the one of the ancestor that
    // is, where the window lies inside it (a reparenting manager's frame).
    // False when no ancestor below the root is redirected or the pixmap
    // cannot be read as colours; the caller then reads the screen. rect is
    // the part of the window to read, in its own outer coordinates.
    bool grabFromPixmap(Window window, const XWindowAttributes &attributes, const QRect &rect,
                        uint8_t *dst)
    {
        Display *display = m_display.get();
        X11ErrorTrap trap(display);
        Window current = window;
        XWindowAttributes currentAttributes = attributes;
        const QSize size = rect.size();
        // Where rect's corner lies in current's pixmap, which starts at
        // current's outer corner.
        QPoint offset = rect.topLeft();
        for (int depth = 0; depth < 64 && current != m_root; ++depth) {
            trap.reset();
            const Pixmap pixmap = XCompositeNameWindowPixmap(display, current);
            if (!trap.failed()) {
                const bool ok = readPixmap(pixmap, currentAttributes, QRect(offset, size), dst);
                XFreePixmap(display, pixmap);
                trap.failed();
                return ok;
            }
            // Not redirected (BadMatch): its parent's pixmap holds it.
            trap.reset();
            Window root = 0;
            Window parent = 0;
            Window *children = nullptr;
            unsigned int count = 0;
            const bool queried =
                XQueryTree(display, current, &root, &parent, &children, &count) && !trap.failed();
            if (children) {
                XFree(children);
            }
            if (!queried || !parent || parent == m_root) {
                return false;
            }
            XWindowAttributes parentAttributes{};
            if (!XGetWindowAttributes(display, parent, &parentAttributes) || trap.failed()) {
                return false;
            }
            // current's x, y place its outer corner inside the parent's border.
            offset += QPoint(currentAttributes.x + parentAttributes.border_width,
                             currentAttributes.y + parentAttributes.border_width);
            current = parent;
            currentAttributes = parentAttributes;
        }
        return false;
    }

    // Reads rect of a window's pixmap. An image of a pixmap names no visual,
    // so its channel masks are the window's visual's.
    bool readPixmap(Pixmap pixmap, const XWindowAttributes &owner, const QRect &rect, uint8_t *dst)
    {
        const QRect whole(0, 0, owner.width + 2 * owner.border_width,
                          owner.height + 2 * owner.border_width);
        const Visual *visual = owner.visual;
        if (!whole.contains(rect) || !visual ||
            (visual->c_class != TrueColor && visual->c_class != DirectColor)) {
            return false;
        }
        if (m_useShm) {
            // Through shared memory as the screen is read: the server copies
            // the pixels once instead of writing them down the socket.
            const XImage *image = nullptr;
            {
                std::lock_guard<std::mutex> lock(xshmMutex());
                image = m_pool.read(m_display.get(), pixmap, owner.visual, owner.depth, rect);
            }
            if (image && copyImage(image, rect.width(), rect.height(), dst, rect.width(), 0, 0)) {
                return true;
            }
        }
        X11ErrorTrap trap(m_display.get());
        XImagePtr image(XGetImage(m_display.get(), pixmap, rect.x(), rect.y(), rect.width(),
                                  rect.height(), AllPlanes, ZPixmap));
        if (!image || trap.failed()) {
            return false;
        }
        image->red_mask = visual->red_mask;
        image->green_mask = visual->green_mask;
        image->blue_mask = visual->blue_mask;
        if (!copyImage(image.get(), rect.width(), rect.height(), dst, rect.width(), 0, 0)) {
            LOG_DEBUG() << "ScreenCapture: a window pixmap without colour masks";
            return false;
        }
        return true;
    }

    // A window that cannot be pictured is logged when it stops being
    // picturable, not on every try: a cast of a minimised window tries at
    // its frame rate.
    void noteMiss(Window window, const char *why)
    {
        if (m_missed.size() > 64) {
            m_missed.clear();
        }
        if (m_missed.insert(window).second) {
            LOG_DEBUG() << "ScreenCapture: window" << window << why;
        }
    }

    bool hasCompositor()
    {
        return DesktopComposition::hasCompositingManager(m_display.get(),
                                                         DefaultScreen(m_display.get()));
    }

    bool grabWithShm(const QRect &rect, uint8_t *dst, int dstWidth, int dx, int dy)
    {
        const ShmSegment *segment = readWithShm(rect);
        return segment &&
               copyImage(segment->image(), rect.width(), rect.height(), dst, dstWidth, dx, dy);
    }

    // Reads the rectangle (inside the screen) into a shared segment that no
    // holder keeps; null when XShm fails, which turns it off for good (a
    // holder keeps its picture).
    const ShmSegment *readWithShm(const QRect &rect)
    {
        std::lock_guard<std::mutex> lock(xshmMutex());
        ShmSegment *segment = m_shm.take(m_display.get(), rect.size());
        if (!segment) {
            m_shm.release();
            m_useShm = false;
            return nullptr;
        }
        X11ErrorTrap trap(m_display.get(), X11ErrorTrap::Span::OneReply);
        if (!XShmGetImage(m_display.get(), m_root, segment->image(), rect.x(), rect.y(),
                          AllPlanes) ||
            trap.failed()) {
            LOG_WARN() << "ScreenCapture: XShmGetImage failed" << rect << "; using XGetImage";
            m_shm.release();
            m_useShm = false;
            return nullptr;
        }
        return segment;
    }

    // The copy that the in-place grab serves when the segment cannot: the
    // same memory again unless a holder keeps its last picture.
    uint8_t *freeCopy(size_t bytes)
    {
        if (!m_copy || m_copy.use_count() > 1) {
            m_copy = std::make_shared<std::vector<uint8_t>>();
        }
        m_copy->resize(bytes);
        return m_copy->data();
    }

    bool grabWithGetImage(Drawable drawable, const QRect &rect, uint8_t *dst, int dstWidth, int dx,
                          int dy)
    {
        X11ErrorTrap trap(m_display.get());
        XImagePtr image(XGetImage(m_display.get(), drawable, rect.x(), rect.y(), rect.width(),
                                  rect.height(), AllPlanes, ZPixmap));
        if (!image || trap.failed() ||
            !copyImage(image.get(), rect.width(), rect.height(), dst, dstWidth, dx, dy)) {
            LOG_WARN() << "ScreenCapture: XGetImage failed" << rect;
            return false;
        }
        return true;
    }

    X11DisplayPtr m_display;
    Window m_root = 0;
    QSize m_screenSize;
    bool m_useShm = false;
    bool m_hasComposite = false;
    bool m_inPlaceOpaque = true;
    ShmRing m_shm;
    ShmPool m_pool;            // the windows' pixmaps
    std::set<Window> m_missed; // windows whose miss was logged
    // grabRectInPlace() when the segment cannot serve; shared with the holder
    // of its last picture.
    std::shared_ptr<std::vector<uint8_t>> m_copy;
};

} // namespace

ScreenCapture::~ScreenCapture() = default;

std::unique_ptr<ScreenCapture> ScreenCapture::create()
{
    return backends().create();
}

void ScreenCapture::setFactory(Factory factory)
{
    backends().setFactory(std::move(factory));
}

std::unique_ptr<ScreenCapture> createX11ScreenCapture()
{
    return std::make_unique<X11ScreenCapture>();
}
