# The casting bar, the volume popup and the main window's small dialogs.
target_sources(client_mainwindow PRIVATE
    forms/dialogabout.cpp forms/dialogabout.h forms/dialogabout.ui
    forms/dialogchangename.cpp forms/dialogchangename.h forms/dialogchangename.ui
    forms/dialogtips.cpp forms/dialogtips.h forms/dialogtips.ui
    forms/mirrorbar.cpp forms/mirrorbar.h forms/mirrorbar.ui
    forms/widget_voice.cpp forms/widget_voice.h forms/widget_voice.ui
)
target_link_libraries(client_mainwindow PUBLIC Client::uikit)
# The casting bar's form names slots that no child of it sends: it connects
# its one button itself, and by-name connection would only warn for them.
set_property(SOURCE forms/mirrorbar.ui APPEND PROPERTY AUTOUIC_OPTIONS --no-autoconnection)
target_compile_definitions(client_mainwindow PRIVATE KIVRUN_VERSION_NAME="${PROJECT_VERSION}")

# Redraws their committed images (see resources/dialogs/drawdialogicons.cpp).
add_executable(kivrun-dialog-icons ${PROJECT_SOURCE_DIR}/resources/dialogs/drawdialogicons.cpp)
kivrun_warnings(kivrun-dialog-icons)
target_link_libraries(kivrun-dialog-icons PRIVATE Qt5::Gui)
