# Reply parser, heartbeat, keep-alive and moderator channel.
# The programs whose fakes take fixed ports (8121 on 127.0.0.N) run each test
# process in a network namespace of its own.
kivrun_add_test(test_httprequest
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_httprequest.cpp
    LIBS Client::connection)
kivrun_add_test(test_heartbeat NET_NAMESPACE
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_heartbeat.cpp ${CMAKE_CURRENT_LIST_DIR}/channeltestutil.h
            ${CMAKE_CURRENT_LIST_DIR}/test_addresschange.cpp
    LIBS Client::connection)
kivrun_add_test(test_messenger
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_messenger.cpp ${CMAKE_CURRENT_LIST_DIR}/test_wirespacing.cpp
            ${CMAKE_CURRENT_LIST_DIR}/channeltestutil.h
    LIBS Client::connection)
