kivrun_add_test(test_platformservices
    SOURCES test_globalvarstorage.cpp
    LIBS Client::platform)
