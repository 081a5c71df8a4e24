# Casting control and the network state on the whole window casting for real
# to the fake receiver (pressed with the mouse and through the accessible
# tree, and walked by keys alone), each test in a network namespace of its own
# with a private X server
# (the main makes both) and a private home; pictures of the casting bar under
# artefacts/mainwindow in the build folder.
kivrun_add_window_test(test_castingflow PICTURES
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/windowfixture.h ${CMAKE_CURRENT_LIST_DIR}/castingfixture.h
            ${CMAKE_CURRENT_LIST_DIR}/settingsfixture.h
            ${CMAKE_CURRENT_LIST_DIR}/test_castingflow_main.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_castingcontrol.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_networkquality.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_baraccessible.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_windowaccessible.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_keyboardwalk.cpp
    LIBS Client::mainwindow client_resources Qt5::DBus Qt5::GuiPrivate
    PROPERTIES TIMEOUT 180)

# The window walked by the keys alone, as above, on a desktop with a window
# manager: a reparenting one (openbox), a compositor alone (xcompmgr) and a
# reparenting compositing one (metacity); the walk without one runs in
# test_castingflow.
foreach(_kivrun_wm IN ITEMS openbox xcompmgr metacity)
    set(_kivrun_target test_keyboardwalk_${_kivrun_wm})
    kivrun_add_window_test(${_kivrun_target} PICTURES
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/windowfixture.h ${CMAKE_CURRENT_LIST_DIR}/castingfixture.h
                ${CMAKE_CURRENT_LIST_DIR}/test_castingflow_main.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_keyboardwalk.cpp
        LIBS Client::mainwindow client_resources Qt5::DBus Qt5::GuiPrivate
        ENV "KIVRUN_TEST_WM=${_kivrun_wm}"
        PROPERTIES TIMEOUT 180
        DEFINITIONS KIVRUN_KEYBOARD_WALK_SUITE=KeyboardWalk_${_kivrun_wm})
endforeach()

# The end-to-end path of one user, with a private X server and PulseAudio;
# its screenshots go to artefacts/mainwindow in the build folder.
kivrun_add_window_test(test_endtoend PICTURES
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/windowfixture.h ${CMAKE_CURRENT_LIST_DIR}/castingfixture.h
            ${CMAKE_CURRENT_LIST_DIR}/test_castingflow_main.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_endtoend.cpp
    LIBS Client::mainwindow client_resources Qt5::Test
    PROPERTIES TIMEOUT 180)

# The whole window on the program's own path (arguments while the welcome
# page shows, real widgets pressed, the hotkey through XTest), each test in a
# network namespace of its own with a private X server and a private home;
# screenshots under artefacts/mainwindow in the build folder.
kivrun_add_window_test(test_windowpath PICTURES
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/windowfixture.h ${CMAKE_CURRENT_LIST_DIR}/castingfixture.h
            ${CMAKE_CURRENT_LIST_DIR}/settingsfixture.h
            ${CMAKE_CURRENT_LIST_DIR}/test_castingflow_main.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_windowpath.cpp
    LIBS Client::mainwindow client_resources Qt5::Test X11::X11
    PROPERTIES TIMEOUT 300
    DEFINITIONS KIVRUN_HEADERBAR_SCRIPT="${PROJECT_SOURCE_DIR}/tests/support/headerbarwindow.py")

# The window chooser opening on the program's own path while its scan is
# held, each test in a network namespace of its own with a private X server
# (KIVRUN_TEST_SCREEN=1366x768 picks another size); pictures under
# artefacts/mainwindow in the build folder.
kivrun_add_window_test(test_chooseropening PICTURES
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/windowfixture.h ${CMAKE_CURRENT_LIST_DIR}/castingfixture.h
            ${CMAKE_CURRENT_LIST_DIR}/test_chooseropening.cpp
    LIBS Client::mainwindow client_resources Qt5::Test
    PROPERTIES TIMEOUT 180)

# The Display thumbnail and the live preview under Qt's scaling, against what
# the receiver decodes, on a private X server's screen whole and split into
# RandR monitors (the main makes the server and the network namespace);
# pictures under artefacts/mainwindow in the build folder.
kivrun_add_window_test(test_scaledpreview PICTURES
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/windowfixture.h ${CMAKE_CURRENT_LIST_DIR}/castingfixture.h
            ${CMAKE_CURRENT_LIST_DIR}/test_scaledpreview.cpp
    LIBS Client::mainwindow client_resources Qt5::Test
    PROPERTIES TIMEOUT 180)

# The window's dialogs, casting bar and mirror view on a desktop whose window
# manager reparents and composites (metacity), each test in a network
# namespace of its own with a private X server; pictures under
# artefacts/mainwindow in the build folder.
kivrun_add_window_test(test_desktopmanager PICTURES
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/windowfixture.h ${CMAKE_CURRENT_LIST_DIR}/castingfixture.h
            ${CMAKE_CURRENT_LIST_DIR}/desktopwindowfixture.h
            ${CMAKE_CURRENT_LIST_DIR}/settingsfixture.h
            ${CMAKE_CURRENT_LIST_DIR}/test_castingflow_main.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_desktopmanager.cpp
    LIBS Client::mainwindow client_resources Qt5::Test X11::X11
    PROPERTIES TIMEOUT 180)

# The casting bar through whole casts of a window under the reparenting
# managers of people's desktops (openbox, metacity, mutter, xfwm4), and over
# a full-screen program typed into (an xterm) under those, metacity without
# its compositor, i3 and bspwm, each test in a network namespace of its own
# with a private X server; pictures under artefacts/mainwindow in the build
# folder.
kivrun_add_window_test(test_castingbar_desktop PICTURES
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/windowfixture.h ${CMAKE_CURRENT_LIST_DIR}/castingfixture.h
            ${CMAKE_CURRENT_LIST_DIR}/desktopwindowfixture.h
            ${CMAKE_CURRENT_LIST_DIR}/test_castingflow_main.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_castingbar_desktop.cpp
    LIBS Client::mainwindow client_resources Qt5::Test X11::X11
    DEFINITIONS
        KIVRUN_TYPED_TEXT_SCRIPT="${PROJECT_SOURCE_DIR}/tests/support/typedtextwindow.py"
    PROPERTIES TIMEOUT 300)

# Where the keyboard goes at each step of a cast, one row a step, under
# each kind of window manager (openbox, metacity, mutter, xfwm4, i3, bspwm,
# dwm), checked by what a GTK entry and a terminal beside the client
# received; each manager a test of its own, in a network namespace of its own
# with a private X server.
kivrun_add_window_test(test_keyboardtable_desktop PICTURES
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/windowfixture.h ${CMAKE_CURRENT_LIST_DIR}/castingfixture.h
            ${CMAKE_CURRENT_LIST_DIR}/desktopwindowfixture.h
            ${CMAKE_CURRENT_LIST_DIR}/keyboardtable.h ${CMAKE_CURRENT_LIST_DIR}/clientkeys.h
            ${CMAKE_CURRENT_LIST_DIR}/test_castingflow_main.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_keyboardtable_desktop.cpp
    LIBS Client::mainwindow client_resources Qt5::Test X11::X11
    PROPERTIES TIMEOUT 300)
target_compile_definitions(test_keyboardtable_desktop PRIVATE
    KIVRUN_TYPED_TEXT_SCRIPT="${PROJECT_SOURCE_DIR}/tests/support/typedtextwindow.py")

# A connect and an update check that end at once, with the window manager
# held back for a moment, under openbox, metacity, mutter and xfwm4: no
# dialog is left on the screen and the window has the keys; each test in a
# network namespace of its own with a private X server.
kivrun_add_window_test(test_quickwaits_desktop PICTURES
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/windowfixture.h ${CMAKE_CURRENT_LIST_DIR}/castingfixture.h
            ${CMAKE_CURRENT_LIST_DIR}/desktopwindowfixture.h
            ${CMAKE_CURRENT_LIST_DIR}/test_castingflow_main.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_quickwaits_desktop.cpp
    LIBS Client::mainwindow client_resources Qt5::Test X11::X11
    PROPERTIES TIMEOUT 180)

# The ways out of both mirror views' full screen under metacity (Escape
# through XTest, the newer view's bars back on a pointer move), each test in
# a network namespace of its own with a private X server; pictures under
# artefacts/mainwindow in the build folder.
kivrun_add_window_test(test_fullscreen_desktop PICTURES
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/windowfixture.h ${CMAKE_CURRENT_LIST_DIR}/castingfixture.h
            ${CMAKE_CURRENT_LIST_DIR}/desktopwindowfixture.h
            ${CMAKE_CURRENT_LIST_DIR}/test_castingflow_main.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_fullscreen_desktop.cpp
    LIBS Client::mainwindow client_resources Qt5::Test X11::X11
    PROPERTIES TIMEOUT 180)

# The window's size under metacity: the not-found page maximised with the
# manager's key, and the bars and tabs at the smallest window; a private X
# server in a network namespace of its own; pictures under
# artefacts/mainwindow in the build folder.
kivrun_add_window_test(test_windowsize_desktop PICTURES
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/windowfixture.h ${CMAKE_CURRENT_LIST_DIR}/castingfixture.h
            ${CMAKE_CURRENT_LIST_DIR}/desktopwindowfixture.h
            ${CMAKE_CURRENT_LIST_DIR}/test_castingflow_main.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_windowsize_desktop.cpp
    LIBS Client::mainwindow client_resources Qt5::Test X11::X11
    PROPERTIES TIMEOUT 180)

# The update progress window under metacity: Escape through XTest during a
# download and after it failed, against a TLS update server on loopback; a
# private X server in a network namespace of its own; pictures under
# artefacts/mainwindow in the build folder.
kivrun_add_window_test(test_updatewindow_desktop PICTURES
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/windowfixture.h ${CMAKE_CURRENT_LIST_DIR}/castingfixture.h
            ${CMAKE_CURRENT_LIST_DIR}/desktopwindowfixture.h
            ${CMAKE_CURRENT_LIST_DIR}/test_castingflow_main.cpp
            ${CMAKE_CURRENT_LIST_DIR}/waysout.h
            ${CMAKE_CURRENT_LIST_DIR}/test_updatewindow_desktop.cpp
    LIBS Client::mainwindow client_resources Qt5::Test X11::X11
    PROPERTIES TIMEOUT 180)

# The receiver's invitation and file offer under metacity, each left every
# way out (Escape, the manager's close, Alt+F4, destroyed from outside); a
# private X server in a network namespace of its own; pictures under
# artefacts/mainwindow in the build folder.
kivrun_add_window_test(test_questionswaysout_desktop PICTURES
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/windowfixture.h ${CMAKE_CURRENT_LIST_DIR}/castingfixture.h
            ${CMAKE_CURRENT_LIST_DIR}/desktopwindowfixture.h
            ${CMAKE_CURRENT_LIST_DIR}/test_castingflow_main.cpp
            ${CMAKE_CURRENT_LIST_DIR}/waysout.h
            ${CMAKE_CURRENT_LIST_DIR}/test_questionswaysout_desktop.cpp
    LIBS Client::mainwindow client_resources Qt5::Test X11::X11
    PROPERTIES TIMEOUT 180)

# The main window maximised under metacity (the select page keeps it
# maximised; brought back early in a cast it stays up), once for a small and
# a large screen, each test in a network namespace of its own with a private
# X server of that size; pictures under artefacts/mainwindow in the build
# folder.
foreach(_kivrun_size IN ITEMS "1366;768" "3840;2160")
    list(GET _kivrun_size 0 _kivrun_width)
    list(GET _kivrun_size 1 _kivrun_height)
    kivrun_add_window_test(test_maximised_desktop_${_kivrun_width} PICTURES
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/windowfixture.h ${CMAKE_CURRENT_LIST_DIR}/castingfixture.h
                ${CMAKE_CURRENT_LIST_DIR}/desktopwindowfixture.h
                ${CMAKE_CURRENT_LIST_DIR}/test_maximised_desktop.cpp
        LIBS Client::mainwindow client_resources Qt5::Test X11::X11
        PROPERTIES TIMEOUT 180
        DEFINITIONS KIVRUN_SCREEN_WIDTH=${_kivrun_width} KIVRUN_SCREEN_HEIGHT=${_kivrun_height}
                    KIVRUN_SCREEN_SUITE=MaximisedDesktop${_kivrun_width})
endforeach()

# The other windows that can be the only one of the client on screen (the
# password prompt, the first-start dialog, the still-picture view), each
# left alone beside a system tray under metacity and left every way out; a
# private X server in a network namespace of its own; pictures under
# artefacts/mainwindow in the build folder.
kivrun_add_window_test(test_lastwindow_desktop PICTURES
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/windowfixture.h ${CMAKE_CURRENT_LIST_DIR}/castingfixture.h
            ${CMAKE_CURRENT_LIST_DIR}/desktopwindowfixture.h
            ${CMAKE_CURRENT_LIST_DIR}/settingsfixture.h ${CMAKE_CURRENT_LIST_DIR}/waysout.h
            ${CMAKE_CURRENT_LIST_DIR}/test_castingflow_main.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_lastwindow_desktop.cpp
    LIBS Client::mainwindow client_resources Qt5::Test X11::X11
    PROPERTIES TIMEOUT 300)
