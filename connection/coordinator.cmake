# Port table, text channel, connection codes and the connection coordinator.
target_sources(client_connection PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/bytemessage.h
    ${CMAKE_CURRENT_LIST_DIR}/connectioncodes.cpp ${CMAKE_CURRENT_LIST_DIR}/connectioncodes.h
    ${CMAKE_CURRENT_LIST_DIR}/connectserverhelper.cpp ${CMAKE_CURRENT_LIST_DIR}/connectserverhelper.h
    ${CMAKE_CURRENT_LIST_DIR}/protocolconstants.cpp ${CMAKE_CURRENT_LIST_DIR}/protocolconstants.h
    ${CMAKE_CURRENT_LIST_DIR}/receivertextchannel.cpp ${CMAKE_CURRENT_LIST_DIR}/receivertextchannel.h
    ${CMAKE_CURRENT_LIST_DIR}/serverinfo.cpp ${CMAKE_CURRENT_LIST_DIR}/serverinfo.h
    ${CMAKE_CURRENT_LIST_DIR}/socketporttool.cpp ${CMAKE_CURRENT_LIST_DIR}/socketporttool.h
)
