kivrun_add_test(test_netadapters
    SOURCES test_netadapters.cpp
    LIBS Client::platform)
# The same on a veth pair of the program's own network namespace.
kivrun_add_test(test_netadapterlinks NET_NAMESPACE
    SOURCES test_netadapterlinks.cpp
    LIBS Client::platform)
