#pragma once

#include "tests/mainwindow/castingfixture.h"
#include "tests/mainwindow/screenreaderear.h"

#include "mainwindow/forms/mirrorbar.h"
#include "tests/support/atspilistener.h"
#include "tests/support/skipunlessci.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>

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
