# Needs an X server: the test starts a private Xvfb of its own.
kivrun_add_test(test_hotkeys
    SOURCES test_hotkeys.cpp
    LIBS Client::platform X11::X11
    ENV "QT_QPA_PLATFORM=xcb")
