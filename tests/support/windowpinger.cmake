# A window manager's ping to the real program's main window, and a watch
# that pings it throughout a test.
target_sources(client_testsupport PRIVATE ${CMAKE_CURRENT_LIST_DIR}/windowpinger.cpp
                                          ${CMAKE_CURRENT_LIST_DIR}/windowpinger.h)
target_link_libraries(client_testsupport PUBLIC X11::X11)
