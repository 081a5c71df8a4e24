# The message, request and invitation dialog.
kivrun_add_test(test_dialogpublic
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/screenoverride.h ${CMAKE_CURRENT_LIST_DIR}/test_dialogpublic.cpp
    LIBS Client::uikit client_resources)
