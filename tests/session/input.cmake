kivrun_add_test(test_session_input
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pointercontrl.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_extendstream.cpp
    LIBS Client::session X11::X11 PkgConfig::FFMPEG PkgConfig::PLIST
    PROPERTIES TIMEOUT 120)
