# The network diagnosis dialog and its chart over a fake echo layer, offscreen.
kivrun_add_test(test_networkdiagnosis
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_networkdiagnosis.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_pingbarchart.cpp
            ${CMAKE_CURRENT_LIST_DIR}/fakeicmpecho.cpp ${CMAKE_CURRENT_LIST_DIR}/fakeicmpecho.h
    LIBS Client::settings)
# The real echo layer, the dialog over it and the heartbeat feeding it, in a
# network namespace of the test process's own (a main of its own makes it
# before Qt starts a thread), where the test may set the namespace's
# ping_group_range and icmp_echo_ignore_all.
kivrun_add_test(test_networkdiagnosis_loopback NET_NAMESPACE
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_networkdiagnosis_loopback.cpp
    LIBS Client::settings Client::connection)
