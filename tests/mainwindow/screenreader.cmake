# The window as a screen reader hears it: the accessibility bus made by the
# program's main before the application, a listener on it, real keys
# through XTest; each test in a network namespace of its own with a
# private X server and a private home; a picture of the shortcut dialog
# under artefacts/mainwindow in the build folder.
kivrun_add_window_test(test_screenreader PICTURES
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/windowfixture.h ${CMAKE_CURRENT_LIST_DIR}/castingfixture.h
            ${CMAKE_CURRENT_LIST_DIR}/test_screenreader_main.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_screenreader.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_screenreader_dialogs.cpp
    LIBS Client::mainwindow client_resources Qt5::DBus Qt5::GuiPrivate X11::X11
    PROPERTIES TIMEOUT 300)
