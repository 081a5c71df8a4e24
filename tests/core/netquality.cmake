# The connection quality level on an injected clock.
kivrun_add_test(test_netquality
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_netquality.cpp
    LIBS Client::core)
