# Window-manager requests (above, to the front) on a private X server.
kivrun_add_test(test_windowfront
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_windowfront.cpp
    LIBS Client::platform X11::X11
    ENV "QT_QPA_PLATFORM=xcb")
