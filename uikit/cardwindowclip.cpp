/*
 * Masks a window down to its card while translucency cannot be shown. install() attaches one Clip
 * as the window's child and event filter. Each Show asks isNeeded() again and stores the answer,
 * which resizes and shape changes then reuse, so a window already visible at install() stays
 * unmasked until its next Show.
 */
#include "uikit/cardwindowclip.h"

#include "platform/desktopcomposition.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainterPath>
#include <QPolygon>
#include <QRegion>
#include <QWidget>

namespace CardWindowClip
{
namespace
{

// Follows the window's showing and size; owned by the window.
class Clip : public QObject
{
public:
    Clip(QWidget *window, int inset, int radius)
        : QObject(window), m_window(window), m_inset(inset), m_radius(radius)
    {
        window->installEventFilter(this);
    }

    void setShape(int inset, int radius)
    {
        m_inset = inset;
        m_radius = radius;
        apply();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window) {
            if (event->type() == QEvent::Show) {
                m_clipped = isNeeded();
                apply();
            } else if (event->type() == QEvent::Resize) {
                apply();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void apply()
    {
        // Removes a mask left from an earlier showing without compositing, so the margin can be
        // seen again.
        if (!m_clipped) {
            if (!m_window->mask().isEmpty()) {
                m_window->clearMask();
            }
            return;
        }
        // A 200x100 window with inset 10 gives a 180x80 card at (10, 10).
        const QRect card = m_window->rect().adjusted(m_inset, m_inset, -m_inset, -m_inset);
        // An inset of half the width or height leaves no card; the previous mask then stays.
        if (card.isEmpty()) {
            return;
        }
        if (m_radius <= 0) {
            m_window->setMask(QRegion(card));
            return;
        }
        QPainterPath path;
        path.addRoundedRect(QRectF(card), m_radius, m_radius);
        m_window->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

    QWidget *m_window;
    int m_inset;
    int m_radius;
    bool m_clipped = false;
};

} // namespace

void install(QWidget *window, int inset, int radius)
{
    // A second filter would set a competing mask on the same events, so an existing Clip is
    // reused.
    for (QObject *child : window->children()) {
        if (auto *clip = dynamic_cast<Clip *>(child)) {
            clip->setShape(inset, radius);
            return;
        }
    }
    new Clip(window, inset, radius);
}

bool isNeeded()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") &&
           !DesktopComposition::hasCompositingManager();
}

} // namespace CardWindowClip
