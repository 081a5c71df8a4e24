# Reply parser, heartbeat, legacy keep-alive, moderator channel.
target_sources(client_connection PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/channelclock.cpp ${CMAKE_CURRENT_LIST_DIR}/channelclock.h
    ${CMAKE_CURRENT_LIST_DIR}/httprequest.cpp ${CMAKE_CURRENT_LIST_DIR}/httprequest.h
    ${CMAKE_CURRENT_LIST_DIR}/desktop_heartbeat.cpp ${CMAKE_CURRENT_LIST_DIR}/desktop_heartbeat.h
    ${CMAKE_CURRENT_LIST_DIR}/desktop_connect_manager_old.cpp
    ${CMAKE_CURRENT_LIST_DIR}/desktop_connect_manager_old.h
    ${CMAKE_CURRENT_LIST_DIR}/socketowner.cpp ${CMAKE_CURRENT_LIST_DIR}/socketowner.h
    ${CMAKE_CURRENT_LIST_DIR}/moderatorlinereader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/moderatorlinereader.h
    ${CMAKE_CURRENT_LIST_DIR}/messenger.cpp ${CMAKE_CURRENT_LIST_DIR}/messenger.h
    ${CMAKE_CURRENT_LIST_DIR}/heartbeatpacer.h
    ${CMAKE_CURRENT_LIST_DIR}/receiverheard.h
    ${CMAKE_CURRENT_LIST_DIR}/moderatorline.cpp ${CMAKE_CURRENT_LIST_DIR}/moderatorline.h
)
