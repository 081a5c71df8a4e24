# The kernel's neighbour table, read from /proc/net/arp.
target_sources(client_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/arptable.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/arptable.h)
