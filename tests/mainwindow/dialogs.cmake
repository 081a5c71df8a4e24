# The casting bar, the volume popup and the small dialogs, on the offscreen
# platform.
kivrun_add_test(test_mainwindow_dialogs
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_dialogs.cpp
    LIBS Client::mainwindow client_resources)

# The same windows on a private X server: the bar's above request seen from
# the root window, and every window's picture under artefacts/mainwindow in
# the build folder.
kivrun_add_test(test_mainwindow_dialogpictures
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_dialogpictures.cpp
    LIBS Client::mainwindow client_resources X11::X11
    ENV "QT_QPA_PLATFORM=xcb")
target_compile_definitions(test_mainwindow_dialogpictures PRIVATE
    KIVRUN_PICTURE_DIR="${CMAKE_BINARY_DIR}/artefacts/mainwindow")

# Layouts whose text grows with the scale, on a private X server without and
# with Qt's own scaling (the program's screen is that many times the design's).
foreach(_kivrun_scale IN ITEMS 1 2)
    kivrun_add_test(test_scaledlayouts_${_kivrun_scale}
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_scaledlayouts.cpp
        LIBS Client::mainwindow client_resources
        ENV "QT_QPA_PLATFORM=xcb")
    target_compile_definitions(test_scaledlayouts_${_kivrun_scale} PRIVATE
        KIVRUN_QT_SCALE=${_kivrun_scale})
endforeach()

# The window's dialogs over the window on a private X server with no window
# manager (stacking order, owner and keyboard from the server's side), what
# assistive technology finds, and pictures of the whole screen under
# artefacts/mainwindow; in a network namespace of its own (its main enters
# it, then starts the server).
kivrun_add_window_test(test_dialogstacking PICTURES
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/windowfixture.h ${CMAKE_CURRENT_LIST_DIR}/settingsfixture.h
            ${CMAKE_CURRENT_LIST_DIR}/test_dialogstacking.cpp
    LIBS Client::mainwindow client_resources X11::X11
    PROPERTIES TIMEOUT 180)

# Accessible names of the window's, the bar's and the dialogs' picture
# buttons, the network glyph, and each page's reading order holding its
# controls: the whole window offscreen, in a network namespace of its own.
kivrun_add_window_test(test_widgetaccess NET_NAMESPACE
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/windowfixture.h ${CMAKE_CURRENT_LIST_DIR}/settingsfixture.h
            ${CMAKE_CURRENT_LIST_DIR}/test_widgetaccess.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_readingorder.cpp
    LIBS Client::mainwindow client_resources
    PROPERTIES TIMEOUT 120)

# The window walked by the keyboard alone (keys through XTest, the focus read
# from the accessible tree) on a private X server, with no window manager, a
# reparenting one (openbox), a compositor alone (xcompmgr) and a compositing
# manager (metacity); in a network namespace of its own (its main enters it,
# then starts the server); pictures of the focus marks under
# artefacts/mainwindow.
foreach(_kivrun_wm IN ITEMS none openbox xcompmgr metacity)
    set(_kivrun_target test_panelkeyboard_${_kivrun_wm})
    if(_kivrun_wm STREQUAL "none")
        set(_kivrun_wm_env "KIVRUN_TEST_WM=")
    else()
        set(_kivrun_wm_env "KIVRUN_TEST_WM=${_kivrun_wm}")
    endif()
    kivrun_add_window_test(${_kivrun_target} PICTURES
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/windowfixture.h
                ${CMAKE_CURRENT_LIST_DIR}/settingspanelpresses.h
                ${CMAKE_CURRENT_LIST_DIR}/test_panelkeyboard.cpp
        LIBS Client::mainwindow client_resources X11::X11
        ENV "${_kivrun_wm_env}"
        PROPERTIES TIMEOUT 240
        DEFINITIONS KIVRUN_KEYBOARD_SUITE=PanelKeyboard_${_kivrun_wm})
endforeach()
