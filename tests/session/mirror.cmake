# Mirror stream packets, session control, state messages, the casting session.
kivrun_add_test(test_session_mirror
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/test_mirrorpacket.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_sessioncontrol.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_mirrorstatemanager.cpp
    LIBS Client::session PkgConfig::PLIST)
