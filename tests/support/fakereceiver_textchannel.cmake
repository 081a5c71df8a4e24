# The fake receiver's text channel (TCP 8121 on a test's own loopback address).
target_sources(client_testsupport PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/faketextchannelreceiver.cpp
    ${CMAKE_CURRENT_LIST_DIR}/faketextchannelreceiver.h
)
target_link_libraries(client_testsupport PUBLIC Qt5::Network)
