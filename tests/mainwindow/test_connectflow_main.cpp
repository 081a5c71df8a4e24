/*
 * Passes the arguments to NetNamespace::runTests and exits with its result.
 */
#include "tests/support/netnamespace.h"

int main(int argc, char **argv)
{
    return NetNamespace::runTests(argc, argv);
}
