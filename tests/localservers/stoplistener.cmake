# The stop listener on its fixed port, UDP 48700: each test process in a
# network namespace of its own.
kivrun_add_test(test_stoplistener
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/localtestsupport.h
        ${CMAKE_CURRENT_LIST_DIR}/test_stoplistener.cpp
    LIBS Client::localservers Qt5::Network Qt5::Test
    PROPERTIES TIMEOUT 120)

# The stop channel's fuzz target, replayed over its corpus. Built here with a
# replay main of its own until a fuzz folder builds the targets.
add_executable(fuzz_stopdatagram
    ${PROJECT_SOURCE_DIR}/fuzz/fuzz_stopdatagram.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fuzzreplay.cpp)
kivrun_warnings(fuzz_stopdatagram)
target_link_libraries(fuzz_stopdatagram PRIVATE Client::localservers)
add_test(NAME fuzz_stopdatagram_corpus
    COMMAND fuzz_stopdatagram ${PROJECT_SOURCE_DIR}/fuzz/corpus/stopdatagram)
