# The settings panel, the hotkey dialog, desktop shortcuts, the mouse hook, the
# update check and downloads, as far as the main window reaches them today.
target_sources(client_settings PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/clickablelabel.cpp ${CMAKE_CURRENT_LIST_DIR}/clickablelabel.h
    ${CMAKE_CURRENT_LIST_DIR}/desktop_hooks_mouse.cpp ${CMAKE_CURRENT_LIST_DIR}/desktop_hooks_mouse.h
    ${CMAKE_CURRENT_LIST_DIR}/dialoggetshorcut.cpp ${CMAKE_CURRENT_LIST_DIR}/dialoggetshorcut.h
    ${CMAKE_CURRENT_LIST_DIR}/dialogshortcut.cpp ${CMAKE_CURRENT_LIST_DIR}/dialogshortcut.h
    ${CMAKE_CURRENT_LIST_DIR}/focusframe.cpp ${CMAKE_CURRENT_LIST_DIR}/focusframe.h
    ${CMAKE_CURRENT_LIST_DIR}/settingsmenuwidget.cpp ${CMAKE_CURRENT_LIST_DIR}/settingsmenuwidget.h
    ${CMAKE_CURRENT_LIST_DIR}/shortcututils.cpp ${CMAKE_CURRENT_LIST_DIR}/shortcututils.h
)

# Redraws the panel's committed pictures (see resources/settings/drawsettingsicons.cpp).
add_executable(kivrun-settings-icons ${PROJECT_SOURCE_DIR}/resources/settings/drawsettingsicons.cpp)
kivrun_warnings(kivrun-settings-icons)
target_link_libraries(kivrun-settings-icons PRIVATE Qt5::Gui)
