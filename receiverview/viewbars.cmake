# The views' bars (side toolbar, TV-mirror control and status bars) and the
# pictures of every view.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(client_receiverview PRIVATE
    ${_dir}/desktop_preview_controlbar.cpp ${_dir}/desktop_preview_controlbar.h
    ${_dir}/desktop_preview_controlbar.ui
    ${_dir}/desktop_preview_statusbar.cpp ${_dir}/desktop_preview_statusbar.h
    ${_dir}/desktop_preview_statusbar.ui
    ${_dir}/desktop_preview_toolbar.cpp ${_dir}/desktop_preview_toolbar.h
    ${_dir}/desktop_preview_toolbar.ui
    ${_dir}/viewresources.cpp ${_dir}/viewresources.h
    ${PROJECT_SOURCE_DIR}/resources/receiverview/receiverview.qrc
)
# The control and status bars' one on_ slot has no sender in their forms:
# by-name connection would only warn for it.
set_property(SOURCE ${_dir}/desktop_preview_controlbar.ui ${_dir}/desktop_preview_statusbar.ui
             APPEND PROPERTY AUTOUIC_OPTIONS --no-autoconnection)
unset(_dir)

# Redraws the committed pictures (see resources/receiverview/drawviewicons.cpp).
add_executable(kivrun-receiverview-icons
    ${PROJECT_SOURCE_DIR}/resources/receiverview/drawviewicons.cpp)
kivrun_warnings(kivrun-receiverview-icons)
target_link_libraries(kivrun-receiverview-icons PRIVATE Qt5::Gui)
