kivrun_add_test(test_netadapters
    SOURCES test_netadapters.cpp
    LIBS Client::platform)
