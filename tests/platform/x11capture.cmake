kivrun_add_test(test_platform_x11capture
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_x11capture.cpp
    LIBS Client::platform PkgConfig::XEXT)
