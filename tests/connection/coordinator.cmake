# Port table, text channel, connection codes and the connection coordinator.
kivrun_add_test(test_socketporttool
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/socketporttool_test.cpp
    LIBS Client::connection)
