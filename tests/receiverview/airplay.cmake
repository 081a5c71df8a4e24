# The built-in receiver: session transport and key handling.
kivrun_add_test(test_airplay_transport
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/test_rtsprequest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_rtspresponse.cpp
    LIBS Client::receiverview)
kivrun_add_test(test_airplay_httpd
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_httpd.cpp
    LIBS Client::receiverview
    # One case waits out the server's 5 s send time-out.
    PROPERTIES TIMEOUT 60)
kivrun_add_test(test_airplay_keys
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/test_md5.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_base64codec.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_rsakey.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_digestauth.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_servicekeyfile.cpp
    LIBS Client::receiverview PkgConfig::OPENSSL)
