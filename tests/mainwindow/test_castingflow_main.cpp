#include "tests/support/netnamespace.h"
#include "tests/support/testrunner.h"

// Each test in a network namespace of its own, with a private X server made
// inside it for the frames.
int main(int argc, char **argv)
{
    NetNamespace::enter();
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080);
}
