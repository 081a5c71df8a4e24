# The still-picture view: geometry, pictures, menu codes, input and the
# toolbar handle.
kivrun_add_test(test_stillview NET_NAMESPACE
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_stillview.cpp
        ${CMAKE_CURRENT_LIST_DIR}/stillpicturebytes.h
    LIBS Client::receiverview client_resources)
