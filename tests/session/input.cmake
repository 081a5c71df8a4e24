kivrun_add_test(test_session_input NET_NAMESPACE
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pointercontrl.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_extendstream.cpp
    LIBS Client::session X11::X11 PkgConfig::FFMPEG PkgConfig::PLIST
    PROPERTIES TIMEOUT 120)

# The extended and dual screen on a private wide X screen, with the
# substitute virtual-display driver (tools/) or a silent one of the test's.
# The fake receivers bind 127.0.0.170 .. 127.0.0.174.
kivrun_add_test(test_session_screens NET_NAMESPACE
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_virtualscreens.cpp
            ${CMAKE_CURRENT_LIST_DIR}/silentdisplaydriver.cpp
            ${CMAKE_CURRENT_LIST_DIR}/silentdisplaydriver.h
            ${CMAKE_CURRENT_LIST_DIR}/streampictures.cpp
            ${CMAKE_CURRENT_LIST_DIR}/streampictures.h
            ${CMAKE_SOURCE_DIR}/tests/capture/xscene.cpp ${CMAKE_SOURCE_DIR}/tests/capture/xscene.h
    LIBS Client::session X11::X11 PkgConfig::FFMPEG
    PROPERTIES TIMEOUT 180)
target_compile_definitions(test_session_screens PRIVATE
    KIVRUN_VDISPLAY_PATH="$<TARGET_FILE:kivrun-vdisplay>")
add_dependencies(test_session_screens kivrun-vdisplay)

# The video worker's grabber and encoder choice and its window following, on
# private X screens. The fake receivers bind 127.0.0.175 .. 127.0.0.180.
kivrun_add_test(test_session_videochoice NET_NAMESPACE
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_videochoice.cpp
            ${CMAKE_CURRENT_LIST_DIR}/streampictures.cpp
            ${CMAKE_CURRENT_LIST_DIR}/streampictures.h
            ${CMAKE_SOURCE_DIR}/tests/capture/xscene.cpp ${CMAKE_SOURCE_DIR}/tests/capture/xscene.h
    LIBS Client::session X11::X11 PkgConfig::FFMPEG
    PROPERTIES TIMEOUT 180)
