# A window manager (none, openbox, xcompmgr, metacity, mutter, xfwm4 and the
# tiling ones) on a test's private X server.
target_sources(client_testsupport PRIVATE ${CMAKE_CURRENT_LIST_DIR}/privatewindowmanager.cpp
                                          ${CMAKE_CURRENT_LIST_DIR}/privatewindowmanager.h)
target_link_libraries(client_testsupport PUBLIC X11::X11 Client::platform)
