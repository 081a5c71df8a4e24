#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <vector>

struct _XDisplay;

// Paints known colours on an X screen for the capture tests: override-redirect
// windows of one colour each (no window manager moves them), pointer moves.
class XScene
{
public:
    // Opens the display (":N"); isOpen() tells whether it worked.
    explicit XScene(const QString &display);
    ~XScene();
    XScene(const XScene &) = delete;
    XScene &operator=(const XScene &) = delete;

    bool isOpen() const { return m_display != nullptr; }
    // A mapped window of colour 0xRRGGBB; returns its id.
    unsigned long addWindow(const QRect &rect, uint32_t rgb);

    // A window as an application makes it, for a window manager to place:
    // it asks for its rectangle as a user-given geometry, which the managers
    // keep (its frame, where one is drawn, lies around it).
    struct Managed {
        QRect rect;
        uint32_t rgb = 0;
        QString title;        // _NET_WM_NAME (UTF-8) and WM_NAME (Latin-1)
        bool netTitle = true; // false: WM_NAME only
        QString instanceName; // WM_CLASS
        QString className;
        unsigned long transientFor = 0;
        QByteArray windowType;           // e.g. "_NET_WM_WINDOW_TYPE_UTILITY"; empty: none
        std::vector<unsigned long> icon; // _NET_WM_ICON values; empty: none
        bool mapped = true;
    };
    unsigned long addManagedWindow(const Managed &window);

    // A window that is not one colour: a frame of `frame` px around four
    // quadrants of their own colours (top-left, top-right, bottom-left,
    // bottom-right). With argb the window and its quadrants have a 32-bit
    // visual and the colours are premultiplied 0xAARRGGBB (translucent);
    // else 0xRRGGBB.
    struct Pattern {
        uint32_t frameColour = 0;
        uint32_t quadrants[4] = {};
        int frame = 20;
        bool argb = false;
        // What a person sees of it as a picture: opaque, a translucent
        // colour over black.
        QImage picture(const QSize &size) const;
    };
    unsigned long addPatternedWindow(const Managed &window, const Pattern &pattern);
    void raiseWindow(unsigned long window);
    // Minimised as a window manager does it: WM_STATE iconic, unmapped.
    void iconifyWindow(unsigned long window);
    void setColour(unsigned long window, uint32_t rgb);
    void destroyWindow(unsigned long window);
    void warpPointer(int x, int y);
    // The window's size less the invisible margin it announces
    // (_GTK_FRAME_EXTENTS), as an X client reads them.
    QSize visibleSize(unsigned long window) const;
    // Waits until the server has drawn everything asked so far.
    void sync();

    // Points DISPLAY at the shared test display (KIVRUN_TEST_DISPLAY, else
    // DISPLAY); empty when there is none.
    static QString sharedDisplay();

private:
    // The user-given rectangle a window manager keeps, WM_NAME and WM_CLASS.
    void describe(unsigned long window, const Managed &spec);

    _XDisplay *m_display = nullptr;
};

// B, G, R of a frame pixel as 0xRRGGBB.
inline uint32_t framePixel(const uint8_t *frame, int width, int x, int y)
{
    const uint8_t *p = frame + (static_cast<size_t>(y) * width + x) * 4;
    return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}
