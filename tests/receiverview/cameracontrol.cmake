# The camera control channel against a scripted camera service on loopback.
kivrun_add_test(test_cameracontrol NET_NAMESPACE
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cameracontrol.cpp
    LIBS Client::receiverview)
