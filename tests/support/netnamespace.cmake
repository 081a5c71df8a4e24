# A network namespace of a test process's own (tests of fixed ports,
# broadcasts and multicast); needs iproute2's `ip`.
target_sources(client_testsupport PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/netnamespace.cpp ${CMAKE_CURRENT_LIST_DIR}/netnamespace.h)
