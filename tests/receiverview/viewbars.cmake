# The views' bars: menu codes, the Draw button's state and the screen scale.
kivrun_add_test(test_viewbars
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_viewbars.cpp
    LIBS Client::receiverview)
