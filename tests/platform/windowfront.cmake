# Window-manager requests (above, to the front), a window kept above the
# managed ones and hidden windows kept withdrawn under each reparenting
# manager held back, on a private X server.
kivrun_add_test(test_windowfront
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_windowfront.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_stacktopkeeper.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_hiddenwindowguard.cpp
    LIBS Client::platform X11::X11
    ENV "QT_QPA_PLATFORM=xcb")
