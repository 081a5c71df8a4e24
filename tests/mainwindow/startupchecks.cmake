# Start-up checks, log collection, the tray and the menus: the whole window
# in a network namespace of its own with a private home (each main enters
# it); the start-up checks also run the real program.
kivrun_add_window_test(test_startupchecks
    SOURCES windowfixture.h settingsfixture.h test_startupchecks.cpp
    LIBS Client::mainwindow client_resources X11::X11
    PROPERTIES TIMEOUT 120
    DEFINITIONS KIVRUN_BINARY="$<TARGET_FILE:Kivrun>")
add_dependencies(test_startupchecks Kivrun)

kivrun_add_window_test(test_logcollection NET_NAMESPACE
    SOURCES windowfixture.h settingsfixture.h test_logcollection.cpp
    LIBS Client::mainwindow client_resources Qt5::GuiPrivate
    PROPERTIES TIMEOUT 120)

# On a private X server (its main starts it), where the test owns the tray.
kivrun_add_window_test(test_traymenus
    SOURCES windowfixture.h settingsfixture.h test_traymenus.cpp
    LIBS Client::mainwindow client_resources X11::X11
    PROPERTIES TIMEOUT 120)
