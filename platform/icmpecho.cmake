# ICMP echo for the network diagnosis: a datagram socket, or a raw one.
target_sources(client_platform PRIVATE
    icmpecho.cpp icmpecho.h
    icmpechopacket.cpp icmpechopacket.h
)
