#include "tests/support/atspidesktop.h"
#include "tests/support/netnamespace.h"

// Each test in a network namespace of its own, with a private X server and
// the accessibility bus a screen reader listens on, made before the
// application so that Qt's bridge registers the program there.
int main(int argc, char **argv)
{
    NetNamespace::enter();
    return AtSpiDesktop::runAllOnPrivateX(argc, argv, 1920, 1080);
}
