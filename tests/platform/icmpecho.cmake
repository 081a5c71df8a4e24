# ICMP echo messages: built and matched without a socket. The socket layer
# itself is tested in tests/settings, inside a network namespace.
kivrun_add_test(test_icmpechopacket
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_icmpechopacket.cpp
    LIBS Client::platform)
