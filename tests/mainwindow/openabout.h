#pragma once

#include "mainwindow/ovelaclientmain.h"
#include "settings/settingsmenuwidget.h"
#include "tests/support/mouseclick.h"
#include "tests/support/waituntil.h"
#include "ui_ovelaclientmain.h"

#include <gtest/gtest.h>

// The about dialog opened as a person opens it, by mouse: the settings
// button on the shown window, then the panel's About row. True once the
// dialog shows.
inline bool openAboutByMouse(OvelaClientMain &window)
{
    SettingsMenuWidget *panel = window.settingsMenu();
    QWidget *settings = window.form()->btn_settings_2;
    // Shown once the window has left its welcome page.
    waitUntil([&] { return panel->isVisible() || settings->isVisible(); }, 10000);
    if (!panel->isVisible() && !clickWithMouse(settings)) {
        return false;
    }
    if (!waitUntil([&] { return panel->isVisible(); }, 5000)) {
        ADD_FAILURE() << "the settings panel never opened";
        return false;
    }
    if (!clickWithMouse(panel->findChild<QWidget *>(QStringLiteral("widget_about")))) {
        return false;
    }
    return waitUntil([&] { return window.aboutDialog().isVisible(); }, 5000);
}
