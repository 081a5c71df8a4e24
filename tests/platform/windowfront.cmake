# Window-manager requests (above, to the front) and a window kept above the
# managed ones, on a private X server.
kivrun_add_test(test_windowfront
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_windowfront.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_stacktopkeeper.cpp
    LIBS Client::platform X11::X11
    ENV "QT_QPA_PLATFORM=xcb")
