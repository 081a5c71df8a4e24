# The global mouse hook on a private Xvfb of the test's own (it moves the
# pointer and grabs it).
kivrun_add_test(test_mousehook
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mousehook.cpp
    LIBS Client::settings X11::X11
    ENV "QT_QPA_PLATFORM=xcb")
