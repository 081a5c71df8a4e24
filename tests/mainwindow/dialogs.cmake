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
