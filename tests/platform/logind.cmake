# Session lock and suspend notices against a fake logind on a private bus.
kivrun_add_test(test_logind
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_logind.cpp
    LIBS Client::platform Qt5::DBus)
