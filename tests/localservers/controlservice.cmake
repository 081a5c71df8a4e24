# The control service's transport on 127.0.0.1 with an ephemeral port;
# clients also come from 127.0.0.2 with a bound source address.
kivrun_add_test(test_controlservice
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/localtestsupport.h
        ${CMAKE_CURRENT_LIST_DIR}/test_controlservice.cpp
    LIBS Client::controlservice Qt5::Network
    PROPERTIES TIMEOUT 120)
