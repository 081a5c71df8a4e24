kivrun_add_test(test_platform_input
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_inputinjector.cpp
    LIBS Client::platform X11::X11 X11::Xtst PkgConfig::XKBCOMMON)
