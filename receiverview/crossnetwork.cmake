# The cross-network stream client's connection and reassembly (the client
# object itself is listed with the hub).
target_sources(client_receiverview PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/mirrorhandler.cpp ${CMAKE_CURRENT_LIST_DIR}/mirrorhandler.h
    ${CMAKE_CURRENT_LIST_DIR}/ovelamirrormanager.cpp ${CMAKE_CURRENT_LIST_DIR}/ovelamirrormanager.h
)
