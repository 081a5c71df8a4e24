# Desktop launchers in a private home, read back and validated.
kivrun_add_test(test_shortcututils
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_shortcututils.cpp
            ${CMAKE_CURRENT_LIST_DIR}/desktopentryreader.h
    LIBS Client::settings)
