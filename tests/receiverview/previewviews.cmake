# The receiver-view interface and the TV-mirror viewer's window modes.
kivrun_add_test(test_previewviews
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_previewviews.cpp
    LIBS Client::receiverview)
