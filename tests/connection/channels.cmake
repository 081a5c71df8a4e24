# Reply parser, heartbeat, keep-alive, moderator channel and password dialog.
# The programs whose fakes take fixed ports (8121 on 127.0.0.N) run each test
# process in a network namespace of its own.
kivrun_add_test(test_httprequest
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_httprequest.cpp
    LIBS Client::connection)
kivrun_add_test(test_heartbeat NET_NAMESPACE
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_heartbeat.cpp ${CMAKE_CURRENT_LIST_DIR}/channeltestutil.h
    LIBS Client::connection)
kivrun_add_test(test_messenger
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_messenger.cpp ${CMAKE_CURRENT_LIST_DIR}/test_wirespacing.cpp
            ${CMAKE_CURRENT_LIST_DIR}/channeltestutil.h
    LIBS Client::connection)
kivrun_add_test(test_dialogpassword NET_NAMESPACE
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_dialogpassword.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_passworderroricon.cpp
            ${CMAKE_CURRENT_LIST_DIR}/channeltestutil.h
    LIBS Client::connection client_resources)
# The retry page's pictures go under artefacts/connection in the build folder.
target_compile_definitions(test_dialogpassword PRIVATE
    KIVRUN_PICTURE_DIR="${CMAKE_BINARY_DIR}/artefacts/connection")
