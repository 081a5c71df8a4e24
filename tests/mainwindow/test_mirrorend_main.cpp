#include "tests/support/netnamespace.h"
#include "tests/support/testrunner.h"

// Each test in a network namespace of its own, with a private X server of
// the program's screen size and no window manager.
int main(int argc, char **argv)
{
    NetNamespace::enter();
    return TestRunner::runAllOnPrivateX(argc, argv, KIVRUN_SCREEN_WIDTH, KIVRUN_SCREEN_HEIGHT);
}
