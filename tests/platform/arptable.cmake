# The neighbour table reader, on fixture files of /proc/net/arp's form.
kivrun_add_test(test_arptable
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_arptable.cpp
    LIBS Client::platform)
target_compile_definitions(test_arptable PRIVATE
    KIVRUN_ARP_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/arp")
