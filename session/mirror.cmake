# Session control, video worker, mirror stream packets, capture and encoder
# choice, and the receiver's state messages.
target_sources(client_session PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/mirrorpacket.cpp ${CMAKE_CURRENT_LIST_DIR}/mirrorpacket.h
    ${CMAKE_CURRENT_LIST_DIR}/sessioncontrolrequest.cpp ${CMAKE_CURRENT_LIST_DIR}/sessioncontrolrequest.h
    ${CMAKE_CURRENT_LIST_DIR}/mirrorstatemanager.cpp ${CMAKE_CURRENT_LIST_DIR}/mirrorstatemanager.h
)
target_link_libraries(client_session PUBLIC Client::connection PRIVATE PkgConfig::PLIST)
