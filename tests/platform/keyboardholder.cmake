# Where the keyboard is, whose window holds it, what the manager tells, and
# the "no input" model, on a private X server.
kivrun_add_test(test_keyboardholder
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_keyboardholder.cpp
    LIBS Client::platform Qt5::Test X11::X11
    ENV "QT_QPA_PLATFORM=xcb")
