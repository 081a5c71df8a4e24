#pragma once

// The main window started the way main starts it, for the tests that meet
// it under a window manager.

#include "core/startupservices.h"
#include "mainwindow/ovelaclientmain.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <memory>

// The theme and the language, as main sets them before the window; once a
// program, since they stay with the application.
inline void loadLookAsMain()
{
    if (qApp->styleSheet().isEmpty()) {
        loadStyleSheet(QStringLiteral("blue"));
        loadTranslation();
    }
}

// Builds the window, hands it main's arguments, places it, shows it and
// brings it to the front; true once the server shows it.
inline bool launchAsMain(std::unique_ptr<OvelaClientMain> &window)
{
    window = std::make_unique<OvelaClientMain>();
    char program[] = "Kivrun";
    char *argv[] = {program, nullptr};
    window->dealStartArgs(1, argv);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    window->move(startWindowPosition(screen, window->size()));
    window->show();
    window->bringBackWithKeyboard();
    return QTest::qWaitForWindowExposed(window.get(), 5000);
}
