# The control service's transport on 127.0.0.1 with an ephemeral port;
# clients also come from 127.0.0.2 with a bound source address.
kivrun_add_test(test_controlservice
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/localtestsupport.h
        ${CMAKE_CURRENT_LIST_DIR}/test_controlservice.cpp
    LIBS Client::controlservice Qt5::Network
    PROPERTIES TIMEOUT 120)

# The service as a program of its own, for tests that talk to it from
# outside (a Python client), and those tests.
add_executable(kivrun-control-harness ${CMAKE_CURRENT_LIST_DIR}/controlserviceharness.cpp)
kivrun_warnings(kivrun-control-harness)
target_link_libraries(kivrun-control-harness PRIVATE Client::controlservice)

kivrun_add_test(test_controlframing NET_NAMESPACE
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_controlframing.cpp
    LIBS Client::controlservice
    PROPERTIES TIMEOUT 180)
target_compile_definitions(test_controlframing PRIVATE
    KIVRUN_CONTROL_HARNESS="$<TARGET_FILE:kivrun-control-harness>"
    KIVRUN_FRAMING_CLIENT="${CMAKE_CURRENT_LIST_DIR}/controlframing.py")
add_dependencies(test_controlframing kivrun-control-harness)

# The controller in the test process, against fake receivers on 127.0.0.N.
kivrun_add_test(test_controlcontroller NET_NAMESPACE
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_controlcontroller.cpp
    LIBS Client::controlservice client_testsupport_hub
    PROPERTIES TIMEOUT 120)

# The whole-desktop share on a private X server.
kivrun_add_test(test_controlshare
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_controlshare.cpp
    LIBS Client::controlservice
    PROPERTIES TIMEOUT 180)

# The token file's removal at the harness program's ends.
kivrun_add_test(test_controltokenfile NET_NAMESPACE
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_controltokenfile.cpp
    LIBS Qt5::Network
    PROPERTIES TIMEOUT 120)
target_compile_definitions(test_controltokenfile PRIVATE
    KIVRUN_CONTROL_HARNESS="$<TARGET_FILE:kivrun-control-harness>")
add_dependencies(test_controltokenfile kivrun-control-harness)
