# The drawing layer: strokes on the canvas, what they send, clearing and
# growing.
kivrun_add_test(test_drawlayer
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_drawlayer.cpp
    LIBS Client::receiverview)
