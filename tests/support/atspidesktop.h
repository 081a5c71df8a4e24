#pragma once

#include <QString>

#include <sys/types.h>

// The accessibility side of a person's desktop for a test program: a
// private session bus, the accessibility bus (AT-SPI) with its registry,
// and the bus's address on the X server's root window (AT_SPI_BUS), where
// Qt's platform bridge finds it and registers the program as a screen
// reader then meets it. Qt reads both when its bridge starts, so they must
// exist before the QApplication: runAllOnPrivateX() starts them between the
// private X server and the tests. Every daemon gets an environment of its
// own and is ended with the program (also after a crash).
namespace AtSpiDesktop
{
// As TestRunner::runAllOnPrivateX, with the buses started before the
// QApplication; the run fails when they cannot start (under CI too).
int runAllOnPrivateX(int argc, char **argv, int width, int height);

// The accessibility bus's address; empty when it is not running.
QString busAddress();
// The private session bus's address (the program's own
// DBUS_SESSION_BUS_ADDRESS while the tests run); empty when not running.
QString sessionBusAddress();
// The X server the tests run on (":N").
QString display();
} // namespace AtSpiDesktop
