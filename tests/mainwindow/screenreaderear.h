#pragma once

#include "tests/support/atspilistener.h"
#include "tests/support/xtestclient.h"

#include <QCoreApplication>
#include <QString>
#include <QTranslator>

#include <gtest/gtest.h>

#include <iostream>

// The focus coming to an object, as the bus tells it.
inline bool isFocus(const AtSpiEvent &e)
{
    return e.type == QLatin1String("object:state-changed:focused") && e.detail1 == 1;
}

// What the screen-reader tests share: the program's English catalogue, a
// listener on the accessibility bus and real keys through the X server.
class ScreenReaderEar
{
protected:
    // The texts a person meets: the program's English catalogue.
    void loadEnglish()
    {
        ASSERT_TRUE(english.load(QStringLiteral(":/lang/en.qm")));
        QCoreApplication::installTranslator(&english);
    }
    // The bus listened to and the keyboard open.
    void startListening()
    {
        QString why;
        ASSERT_TRUE(listener.start(&why)) << why.toStdString();
        ASSERT_TRUE(keys.isOpen());
    }
    // What the screen reader heard, for a case that failed.
    void printTranscriptIf(bool failed)
    {
        if (failed) {
            std::cerr << "what reached the screen reader:\n"
                      << listener.transcript().toStdString() << '\n';
        }
    }
    QTranslator english;
    AtSpiListener listener;
    XTestClient keys;
};
