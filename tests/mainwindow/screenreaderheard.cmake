# The roads a screen reader still missed (the waiting page, a stop by the
# hotkey, each change said once), heard on the accessibility bus and from
# Orca; each test in a network namespace of its own with a private X server;
# a picture of the invitation menu under artefacts/mainwindow in the build
# folder.
kivrun_add_window_test(test_screenreaderheard PICTURES
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/windowfixture.h ${CMAKE_CURRENT_LIST_DIR}/castingfixture.h
            ${CMAKE_CURRENT_LIST_DIR}/test_screenreader_main.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_screenreaderheard.cpp
            ${CMAKE_CURRENT_LIST_DIR}/keyboardtable.h
    LIBS Client::mainwindow client_resources Qt5::DBus Qt5::GuiPrivate X11::X11
    PROPERTIES TIMEOUT 300)
target_compile_definitions(test_screenreaderheard PRIVATE
    KIVRUN_TYPED_TEXT_SCRIPT="${PROJECT_SOURCE_DIR}/tests/support/typedtextwindow.py")
