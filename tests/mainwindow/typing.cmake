# What a person types into the device page's field, and the connected page's
# badge, with the whole window against the fake receiver on 127.0.0.2, in a
# network namespace of its own with a private home.
kivrun_add_window_test(test_typingflow NET_NAMESPACE PICTURES
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/windowfixture.h ${CMAKE_CURRENT_LIST_DIR}/settingsfixture.h
            ${CMAKE_CURRENT_LIST_DIR}/test_typedsecrets.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_connectedbadge.cpp
    LIBS Client::mainwindow client_resources Qt5::Test
    PROPERTIES TIMEOUT 120)
