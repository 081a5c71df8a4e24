# The return video: decoding layer, decoders, hub and video view, fed with
# clips that libx264 makes in the test.
kivrun_add_test(test_returnvideo
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/h264fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/h264fixture.h
        ${CMAKE_CURRENT_LIST_DIR}/returnvideotesthelpers.h
        ${CMAKE_CURRENT_LIST_DIR}/test_videolayer.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_returndecoders.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_decodermessages.cpp
        ${CMAKE_CURRENT_LIST_DIR}/returnhubtesthelpers.cpp
        ${CMAKE_CURRENT_LIST_DIR}/returnhubtesthelpers.h
        ${CMAKE_CURRENT_LIST_DIR}/test_returnhub.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_videopreview.cpp
    LIBS Client::receiverview client_testsupport_hub PkgConfig::FFMPEG)
