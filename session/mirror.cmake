# Session control, video worker, mirror stream packets, capture and encoder
# choice, and the receiver's state messages.
target_sources(client_session PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/capturechoice.cpp ${CMAKE_CURRENT_LIST_DIR}/capturechoice.h
    ${CMAKE_CURRENT_LIST_DIR}/castsilencewatch.cpp ${CMAKE_CURRENT_LIST_DIR}/castsilencewatch.h
    ${CMAKE_CURRENT_LIST_DIR}/desktop_manager.cpp ${CMAKE_CURRENT_LIST_DIR}/desktop_manager.h
    ${CMAKE_CURRENT_LIST_DIR}/desktop_rtsp.cpp ${CMAKE_CURRENT_LIST_DIR}/desktop_rtsp.h
    ${CMAKE_CURRENT_LIST_DIR}/encoderchoice.cpp ${CMAKE_CURRENT_LIST_DIR}/encoderchoice.h
    ${CMAKE_CURRENT_LIST_DIR}/framepacer.cpp ${CMAKE_CURRENT_LIST_DIR}/framepacer.h
    ${CMAKE_CURRENT_LIST_DIR}/mirrorpacket.cpp ${CMAKE_CURRENT_LIST_DIR}/mirrorpacket.h
    ${CMAKE_CURRENT_LIST_DIR}/mirrorstatemanager.cpp ${CMAKE_CURRENT_LIST_DIR}/mirrorstatemanager.h
    ${CMAKE_CURRENT_LIST_DIR}/mirrorstatuscode.h
    ${CMAKE_CURRENT_LIST_DIR}/stopmirrorscan.cpp ${CMAKE_CURRENT_LIST_DIR}/stopmirrorscan.h
    ${CMAKE_CURRENT_LIST_DIR}/sessioncontrolrequest.cpp ${CMAKE_CURRENT_LIST_DIR}/sessioncontrolrequest.h
    ${CMAKE_CURRENT_LIST_DIR}/bplistexpansion.cpp ${CMAKE_CURRENT_LIST_DIR}/bplistexpansion.h
    ${CMAKE_CURRENT_LIST_DIR}/realsessionparts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sessionends.cpp ${CMAKE_CURRENT_LIST_DIR}/sessionends.h
    ${CMAKE_CURRENT_LIST_DIR}/sessionseams.cpp ${CMAKE_CURRENT_LIST_DIR}/sessionseams.h
)
target_link_libraries(client_session PUBLIC Client::connection Client::capture Client::encoder
                      PRIVATE PkgConfig::PLIST)
