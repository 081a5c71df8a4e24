# Mirror stream packets, session control, state messages, the casting session.
kivrun_add_test(test_session_mirror NET_NAMESPACE
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/test_castsilencewatch.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_framepacer.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_mirrorpacket.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_sessioncontrol.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_mirrorstatemanager.cpp
    LIBS Client::session PkgConfig::PLIST)

# End to end over loopback with the real X11 grabber and x264 encoder; needs
# the X server that test.sh starts (DISPLAY).
kivrun_add_test(test_session_casting NET_NAMESPACE
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_castingsession.cpp
    LIBS Client::session X11::X11
    PROPERTIES TIMEOUT 120)
