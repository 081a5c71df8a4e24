# The local stop listener on UDP 48700 and its datagram reader.
target_sources(client_localservers PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/localstopmessage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/localstopmessage.h
    ${CMAKE_CURRENT_LIST_DIR}/localcommunicationreceiver.cpp
    ${CMAKE_CURRENT_LIST_DIR}/localcommunicationreceiver.h
)
target_link_libraries(client_localservers PUBLIC Qt5::Network)
