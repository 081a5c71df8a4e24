# A network namespace of a test process's own (tests of fixed ports,
# broadcasts and multicast), in a user namespace where the caller may not
# make it alone, and a peer's namespace joined to it by a veth pair that
# forges frames; needs iproute2's `ip`. A PID namespace with a /proc of its
# own on top, for a program that looks processes up by name.
target_sources(client_testsupport PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/netnamespace.cpp ${CMAKE_CURRENT_LIST_DIR}/netnamespace.h
    ${CMAKE_CURRENT_LIST_DIR}/peernamespace.cpp ${CMAKE_CURRENT_LIST_DIR}/peernamespace.h
    ${CMAKE_CURRENT_LIST_DIR}/forgedframes.cpp ${CMAKE_CURRENT_LIST_DIR}/forgedframes.h
    ${CMAKE_CURRENT_LIST_DIR}/usernamespace.cpp ${CMAKE_CURRENT_LIST_DIR}/usernamespace.h
    ${CMAKE_CURRENT_LIST_DIR}/processnamespace.cpp ${CMAKE_CURRENT_LIST_DIR}/processnamespace.h)
# The main that enters it first thing; kivrun_add_test(... NET_NAMESPACE)
# links its object into the program, where it wins over the library's main.
add_library(client_testsupport_netnamespacemain OBJECT
    ${CMAKE_CURRENT_LIST_DIR}/netnamespacemain.cpp)
kivrun_warnings(client_testsupport_netnamespacemain)
target_link_libraries(client_testsupport_netnamespacemain PRIVATE client_testsupport)
