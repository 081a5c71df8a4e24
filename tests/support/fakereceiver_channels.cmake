# The fake receiver's heartbeat and moderator servers (ephemeral ports).
target_sources(client_testsupport PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/fakechannelservers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fakechannelservers.h
    ${CMAKE_CURRENT_LIST_DIR}/socketflood.cpp ${CMAKE_CURRENT_LIST_DIR}/socketflood.h
)
target_link_libraries(client_testsupport PUBLIC Qt5::Network)
