# The receiver's side of remote input (a server on the input port that sends
# 8-byte input messages) and a test window that records what arrives on the
# X server.
target_sources(client_testsupport PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/fakeinputreceiver.cpp ${CMAKE_CURRENT_LIST_DIR}/fakeinputreceiver.h
    ${CMAKE_CURRENT_LIST_DIR}/xinputobserver.cpp ${CMAKE_CURRENT_LIST_DIR}/xinputobserver.h
)
target_link_libraries(client_testsupport PUBLIC X11::X11 Qt5::Network)
