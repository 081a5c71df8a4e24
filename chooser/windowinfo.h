#pragma once

#include "platform/windowhandle.h"

#include <QMetaType>
#include <QPixmap>
#include <QString>

// One listed window, copied through queued signals between the window scan
// (a pool thread) and the list's entries (GUI thread).
struct WindowInfo {
    // The window's title, at most 4095 UTF-16 units.
    QString title;
    // Its small icon (our own default when it has none).
    QPixmap icon;
    HWND hwnd = 0;
    // Still picture of the whole window as it is cast.
    QPixmap thumbnail;
    // 1-based place among the windows pictured by the scan that made it.
    int index = 0;
    // The window is the chosen one.
    bool checked = false;
    // Set only by the entry: the window was shown and not minimised at its
    // last look. The scan leaves it false.
    bool sourceVisible = false;
};

Q_DECLARE_METATYPE(WindowInfo)
