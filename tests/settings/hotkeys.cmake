# The hotkeys and their dialogs on a private Xvfb of the test's own (they grab
# keys on its root window); pictures under artefacts/settings.
kivrun_add_test(test_dialogshortcut
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_dialogshortcut.cpp
            ${CMAKE_CURRENT_LIST_DIR}/stylesheetimages.h
    LIBS Client::settings client_resources X11::X11
    ENV "QT_QPA_PLATFORM=xcb" "KIVRUN_PICTURE_DIR=${CMAKE_BINARY_DIR}/artefacts/settings")
