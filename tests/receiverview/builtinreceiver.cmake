# The built-in receiver's service, stream reassembly and RTP audio, and the
# cross-network stream client.
kivrun_add_test(test_builtinreceiver
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/test_mirrorstream.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_rtpaudio.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_dadozerservice.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_refusedpeerlog.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_crossnetwork.cpp
    LIBS Client::receiverview client_testsupport_hub PkgConfig::PLIST
    PROPERTIES TIMEOUT 120)
