# Remote input from the receiver and its injection, and the dual-screen
# extend stream.
target_sources(client_session PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/extendstream.cpp ${CMAKE_CURRENT_LIST_DIR}/extendstream.h
    ${CMAKE_CURRENT_LIST_DIR}/keysymtable.cpp ${CMAKE_CURRENT_LIST_DIR}/keysymtable.h
    ${CMAKE_CURRENT_LIST_DIR}/pointercontrl.cpp ${CMAKE_CURRENT_LIST_DIR}/pointercontrl.h
)
target_link_libraries(client_session PUBLIC Client::connection Client::capture Client::encoder
                      Client::platform)
