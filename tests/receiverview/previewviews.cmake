# The TV-mirror viewer against the test hub and the fake text channel.
kivrun_add_test(test_previewviews NET_NAMESPACE
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_previewviews.cpp
        ${CMAKE_CURRENT_LIST_DIR}/returnhubtesthelpers.cpp
        ${CMAKE_CURRENT_LIST_DIR}/returnhubtesthelpers.h
    LIBS Client::receiverview client_testsupport_hub client_resources)
