# The main window's generated form. The window's sources (one folder up)
# include "ui_ovelaclientmain.h", so uic searches this folder too.
target_sources(client_mainwindow PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ovelaclientmain.ui)
set_property(TARGET client_mainwindow APPEND PROPERTY AUTOUIC_SEARCH_PATHS
             ${CMAKE_CURRENT_LIST_DIR})
# Built without connection by name: the window connects the form's buttons
# itself (connection by name warns for each of its other on_ slots).
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/ovelaclientmain.ui APPEND PROPERTY AUTOUIC_OPTIONS
             --no-autoconnection)
# The form's promoted widgets: the window chooser, the kit widgets and the
# TV-mirror viewer.
target_link_libraries(client_mainwindow PUBLIC Client::capture Client::uikit Client::receiverview)

# Redraws the committed form pictures (see resources/mainform/drawformart.cpp).
add_executable(kivrun-form-art ${PROJECT_SOURCE_DIR}/resources/mainform/drawformart.cpp)
kivrun_warnings(kivrun-form-art)
target_link_libraries(kivrun-form-art PRIVATE Qt5::Gui)
