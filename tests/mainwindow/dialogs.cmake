# The casting bar, the volume popup and the small dialogs, on the offscreen
# platform.
kivrun_add_test(test_mainwindow_dialogs
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_dialogs.cpp
    LIBS Client::mainwindow client_resources)
