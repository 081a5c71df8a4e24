# The views' command sender: its messages, the move throttle and the writer
# against the fake text channel.
kivrun_add_test(test_viewcommands NET_NAMESPACE
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_viewcommands.cpp
    LIBS Client::receiverview)
