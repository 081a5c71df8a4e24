# Port table, text channel, connection codes and the connection coordinator.
target_sources(client_connection PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/socketporttool.cpp ${CMAKE_CURRENT_LIST_DIR}/socketporttool.h
)
