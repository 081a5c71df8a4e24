# The virtual camera: the exported functions and the feeder over the fake
# video output devices, the video4linux listing over a made-up class folder,
# and camera clips through the return-stream hub into the device.
kivrun_add_test(test_virtualcamera
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/h264fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/h264fixture.h
        ${CMAKE_CURRENT_LIST_DIR}/returnhubtesthelpers.cpp
        ${CMAKE_CURRENT_LIST_DIR}/returnhubtesthelpers.h
        ${CMAKE_CURRENT_LIST_DIR}/returnvideotesthelpers.h
        ${CMAKE_CURRENT_LIST_DIR}/test_virtualcamera.cpp
    LIBS Client::receiverview client_testsupport_hub PkgConfig::FFMPEG)
