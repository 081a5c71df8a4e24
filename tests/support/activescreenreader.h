#pragma once

// Qt's accessibility switched on at the platform, for a test's span, as the
// desktop's accessibility bridge switches it on when a screen reader starts.
// Only then does QAccessible::isActive() read true, and only then does Qt
// keep a list's item interfaces up to date when the list is emptied and
// filled again (QAccessible::setActive() alone tells the observers but not
// the platform, so an item read after a refill is a stale, invalid one).
// GUI thread only.

#include <QAccessible>

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

class ActiveScreenReader
{
public:
    ActiveScreenReader()
        : m_platform(QGuiApplicationPrivate::platformIntegration()->accessibility()),
          m_wasActive(QAccessible::isActive())
    {
        if (m_platform) {
            m_platform->setActive(true);
        }
    }
    ~ActiveScreenReader()
    {
        if (m_platform) {
            m_platform->setActive(m_wasActive);
        }
    }
    ActiveScreenReader(const ActiveScreenReader &) = delete;
    ActiveScreenReader &operator=(const ActiveScreenReader &) = delete;

    bool isActive() const { return QAccessible::isActive(); }

private:
    QPlatformAccessibility *const m_platform;
    const bool m_wasActive;
};
