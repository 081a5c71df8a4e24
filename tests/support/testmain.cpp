// The shared main of the test executables.

#include "tests/support/testrunner.h"

int main(int argc, char **argv)
{
    return TestRunner::runAll(argc, argv);
}
