# The fake receiver as discovery sees it: a broadcast answerer and a
# multicast DNS announcer (inside a test's own network namespace).
target_sources(client_testsupport PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/fakediscoveryreceiver.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fakediscoveryreceiver.h)
