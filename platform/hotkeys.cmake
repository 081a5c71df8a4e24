# System-wide hotkeys: passive key grabs on the X root window.
target_sources(client_platform PRIVATE
    qxtglobalshortcut.cpp qxtglobalshortcut.h qxtglobalshortcut_p.h
    qxtglobalshortcut_x11.cpp
)
target_link_libraries(client_platform PUBLIC Qt5::X11Extras X11::X11)
