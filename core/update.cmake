# The update server's address and key, and the http(s) address check that
# every place posting to a configured address shares.
target_sources(client_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/httpurl.cpp ${CMAKE_CURRENT_LIST_DIR}/httpurl.h
    ${CMAKE_CURRENT_LIST_DIR}/updatesettings.cpp ${CMAKE_CURRENT_LIST_DIR}/updatesettings.h
)
