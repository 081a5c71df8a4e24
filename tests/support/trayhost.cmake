# A real system tray (trayer, as the test's own child) for the tray icon's
# tests on a private X server.
target_sources(client_testsupport PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/trayhost.cpp ${CMAKE_CURRENT_LIST_DIR}/trayhost.h)
target_link_libraries(client_testsupport PUBLIC X11::X11)
