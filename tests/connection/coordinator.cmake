# Port table, text channel, connection codes and the connection coordinator.
# Fake receivers bind TCP 8121 on 127.0.0.60 .. 127.0.0.99, one address per
# test, each test process in a network namespace of its own.
kivrun_add_test(test_socketporttool
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/socketporttool_test.cpp
    LIBS Client::connection)
kivrun_add_test(test_connectioncodes
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/connectioncodes_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/serverinfo_test.cpp
    LIBS Client::connection)
kivrun_add_test(test_receivertextchannel NET_NAMESPACE
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/receivertextchannel_test.cpp
    LIBS Client::connection)
kivrun_add_test(test_connectserverhelper NET_NAMESPACE
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/connectserverhelper_test.cpp
    LIBS Client::connection)
