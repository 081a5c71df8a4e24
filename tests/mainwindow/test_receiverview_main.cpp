#include "tests/support/netnamespace.h"
#include "tests/support/testrunner.h"

// The network namespace first (before any thread), then a private X server
// in it, so the window's thumbnails grab real windows.
int main(int argc, char **argv)
{
    NetNamespace::enter();
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080);
}
