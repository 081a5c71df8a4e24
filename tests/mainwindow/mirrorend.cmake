# How a TV mirror ends and how it is stopped, on the whole window placed as
# the program places it, against the fake receiver: once on a 1920x1080 and
# once on a 1366x768 private X server without a window manager; screenshots
# under artefacts/mainwindow in the build folder.
foreach(_screen 1920x1080 1366x768)
    string(REPLACE "x" ";" _sides ${_screen})
    list(GET _sides 0 _width)
    list(GET _sides 1 _height)
    set(_name test_mirrorend_${_screen})
    kivrun_add_window_test(${_name} PICTURES
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/windowfixture.h ${CMAKE_CURRENT_LIST_DIR}/castingfixture.h
                ${CMAKE_CURRENT_LIST_DIR}/test_mirrorend_main.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_mirrorend.cpp
        LIBS Client::mainwindow client_resources Qt5::Test PkgConfig::PLIST
        PROPERTIES TIMEOUT 180
        DEFINITIONS KIVRUN_SCREEN_WIDTH=${_width} KIVRUN_SCREEN_HEIGHT=${_height}
                    KIVRUN_SCREEN_NAME="${_screen}"
                    KIVRUN_MIRROR_END_SUITE=MirrorEnd_${_screen})
endforeach()
