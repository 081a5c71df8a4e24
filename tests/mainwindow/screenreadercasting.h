#pragma once

#include "tests/mainwindow/castingfixture.h"
#include "tests/mainwindow/screenreaderear.h"

#include "mainwindow/forms/mirrorbar.h"
#include "tests/support/atspilistener.h"
#include "tests/support/skipunlessci.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>

#include <X11/keysym.h>

// The casting window on the private X server with a listener on the
// accessibility bus: what the screen-reader cases start from. A failed case
// prints what reached the screen reader.
class ScreenReaderCasting : public CastingFixture, protected ScreenReaderEar
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(loadEnglish());
        CastingFixture::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            KIVRUN_SKIP_UNLESS_CI("needs the private X server");
        }
        ASSERT_NO_FATAL_FAILURE(startListening());
    }
    void TearDown() override
    {
        printTranscriptIf(HasFailure());
        CastingFixture::TearDown();
        QCoreApplication::removeTranslator(&english);
    }

    // True once the screen reader heard the focus land on `name`.
    bool heardFocusOn(const QString &name, int ms = 10000)
    {
        return listener.waitFor([&](const AtSpiEvent &e) { return isFocus(e) && e.name == name; },
                                ms) != nullptr;
    }
    // What comes next is heard from here on: the listener caught up, its
    // events so far dropped.
    void listenFromHere()
    {
        listener.settle();
        listener.clear();
    }
    // Tab pressed until the screen reader hears the focus on `name`.
    bool tabTo(const QString &name)
    {
        for (int i = 0; i < 25; ++i) {
            listener.settle();
            if (listener.lastFocus() && listener.lastFocus()->name == name) {
                return true;
            }
            keys.tap(XK_Tab);
        }
        ADD_FAILURE() << "Tab never brought the focus to " << name.toStdString();
        return false;
    }
    // Space on the focused share card, then Start Sharing by keys: the cast
    // shows its live preview and its bar.
    bool castByKeys()
    {
        keys.tap(XK_space);
        if (!waitServingScreenReader([this] { return page() == form().page_select; })) {
            ADD_FAILURE() << "Space on the share card did not open the select page";
            return false;
        }
        if (!tabTo(QStringLiteral("Start Sharing"))) {
            return false;
        }
        keys.tap(XK_Return);
        return waitServingScreenReader([this] {
            return page() == form().page_live_preview && window->mirrorBar()->isVisible();
        });
    }

    // The casting bar given the keyboard as a person gives it: a press of
    // the real pointer on its body, left of its handle. No window manager
    // hands the bar the keyboard; the client does.
    bool giveBarTheKeyboard()
    {
        MirrorBar *bar = window->mirrorBar();
        if (!bar || !bar->isVisible()) {
            ADD_FAILURE() << "no casting bar shows";
            return false;
        }
        // Without a window manager nothing keeps the bar above a window the
        // case raised since the cast began (the main window, given back the
        // keyboard after an earlier stop).
        bar->raise();
        QCoreApplication::processEvents();
        const QPoint body = bar->mapToGlobal(QPoint(5, bar->height() / 2));
        keys.moveTo(body.x(), body.y());
        keys.click(1);
        if (!waitServingScreenReader([bar] { return bar->isActiveWindow(); })) {
            QWidget *at = QApplication::widgetAt(body);
            ADD_FAILURE() << "the casting bar does not take the keyboard; under the pointer: "
                          << (at ? at->metaObject()->className() : "nothing") << " "
                          << (at ? at->objectName().toStdString() : std::string()) << " active: "
                          << (QApplication::activeWindow()
                                  ? QApplication::activeWindow()->objectName().toStdString()
                                  : std::string("none"));
            return false;
        }
        return true;
    }
};
