// The main of the test programs whose processes each run in a network
// namespace of their own (kivrun_add_test's NET_NAMESPACE): linked into the
// program itself, it takes the place of the shared main of the support
// library.

#include "tests/support/netnamespace.h"

int main(int argc, char **argv)
{
    return NetNamespace::runTests(argc, argv);
}
