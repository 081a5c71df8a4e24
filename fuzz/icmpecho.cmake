# ICMP echo replies, as datagram and raw sockets deliver them.
kivrun_add_fuzz_target(fuzz_icmpechoreply
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_icmpechoreply.cpp
    LIBS Client::platform
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/icmpechoreply)
