#pragma once

#include "tests/mainwindow/castingfixture.h"
#include "tests/mainwindow/screenreaderear.h"

#include "mainwindow/forms/mirrorbar.h"
#include "tests/support/atspilistener.h"
#include "tests/support/skipunlessci.h"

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
        const QPoint body = bar->mapToGlobal(QPoint(5, bar->height() / 2));
        keys.moveTo(body.x(), body.y());
        keys.click(1);
        if (!waitServingScreenReader([bar] { return bar->isActiveWindow(); })) {
            ADD_FAILURE() << "the casting bar does not take the keyboard";
            return false;
        }
        return true;
    }
};
