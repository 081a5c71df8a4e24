# The settings panel offscreen; its picture under artefacts/settings.
kivrun_add_test(test_settingsmenu
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_settingsmenu.cpp
            ${CMAKE_CURRENT_LIST_DIR}/stylesheetimages.h
    LIBS Client::settings client_resources
    ENV "KIVRUN_PICTURE_DIR=${CMAKE_BINARY_DIR}/artefacts/settings")
