# Reply parser, heartbeat, keep-alive, moderator channel and password dialog.
kivrun_add_test(test_httprequest
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_httprequest.cpp
    LIBS Client::connection)
kivrun_add_test(test_heartbeat
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_heartbeat.cpp ${CMAKE_CURRENT_LIST_DIR}/channeltestutil.h
    LIBS Client::connection)
kivrun_add_test(test_messenger
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_messenger.cpp ${CMAKE_CURRENT_LIST_DIR}/channeltestutil.h
    LIBS Client::connection)
kivrun_add_test(test_dialogpassword
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_dialogpassword.cpp
            ${CMAKE_CURRENT_LIST_DIR}/channeltestutil.h
    LIBS Client::connection client_resources
    # Every case binds 127.0.0.108:8121.
    PROPERTIES RESOURCE_LOCK kivrun_127_0_0_108_8121)
