# The start-up port check: the port probe over /proc, ending receiver
# programs by name, and the dialog that waits until the ports are free.
target_sources(client_localservers PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/checkportusable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/checkportusable.h
    ${CMAKE_CURRENT_LIST_DIR}/dialogcheckport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dialogcheckport.h
    ${CMAKE_CURRENT_LIST_DIR}/dialogcheckport.ui
)
target_link_libraries(client_localservers PUBLIC Client::uikit Qt5::Widgets Qt5::Network)
