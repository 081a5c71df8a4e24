# The stop listener on its fixed port, UDP 48700: each test process in a
# network namespace of its own.
kivrun_add_test(test_stoplistener
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/localtestsupport.h
        ${CMAKE_CURRENT_LIST_DIR}/test_stoplistener.cpp
    LIBS Client::localservers Qt5::Network Qt5::Test
    PROPERTIES TIMEOUT 120)

