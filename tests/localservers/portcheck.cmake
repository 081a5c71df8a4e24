# The port probe, ending receiver programs by name and the port-check
# dialog: each test process in a PID and a network namespace of its own, so
# the fixed ports never collide and only the test's own children are seen.
kivrun_add_test(test_portcheck
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/localtestsupport.h
        ${CMAKE_CURRENT_LIST_DIR}/namedprocess.cpp
        ${CMAKE_CURRENT_LIST_DIR}/namedprocess.h
        ${CMAKE_CURRENT_LIST_DIR}/test_portcheck.cpp
    LIBS Client::localservers client_resources Qt5::Network Qt5::Test
    PROPERTIES TIMEOUT 120)
