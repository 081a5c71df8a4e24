kivrun_add_test(test_platformservices
    SOURCES test_globalvarstorage.cpp test_servicecontroller.cpp
    LIBS Client::platform Qt5::DBus)
