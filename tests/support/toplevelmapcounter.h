#pragma once

#include <QString>
#include <QStringList>

#include <memory>

struct _XDisplay;

// A client of the test's X server that counts the top-level windows mapped
// on it (a dialog, a message, a view shown), the way a window manager hears
// of them: each map of a child of the root window that is not
// override-redirect (menus and tooltips are) counts, a window shown again
// counts again. X ids are unsigned long.
class TopLevelMapCounter
{
public:
    TopLevelMapCounter();
    ~TopLevelMapCounter();
    TopLevelMapCounter(const TopLevelMapCounter &) = delete;
    TopLevelMapCounter &operator=(const TopLevelMapCounter &) = delete;

    bool isOpen() const { return m_display != nullptr; }
    // Reads what the server reported so far.
    void poll();
    int maps() const { return m_maps; }
    // The title of each window counted, in order ("" for a window without
    // one, or gone before it was read).
    QStringList titles() const { return m_titles; }
    void clear();

private:
    struct Closer {
        void operator()(_XDisplay *display) const;
    };
    std::unique_ptr<_XDisplay, Closer> m_display;
    int m_maps = 0;
    QStringList m_titles;
};
