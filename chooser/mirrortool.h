#pragma once

#include <QMetaType>

// What the source chooser casts. The numbers travel in queued signals and
// through the main window's mode switch; keep them.
enum class MirrorTool {
    Screen = 0,       // the whole screen; mode button "widget_screen_mirror_body"
    ExtendScreen = 1, // the extended screen; mode button "widget_expand_screen_body"
    Window = 2,       // one window chosen in the list; no mode button checked
    // Window casting with the mode row shown: the main window answers it with
    // ShowIt(true); the chooser itself never emits it.
    WindowFullConfig = 6,
};

Q_DECLARE_METATYPE(MirrorTool)
