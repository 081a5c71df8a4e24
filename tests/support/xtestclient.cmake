# Another X client that presses keys and buttons through XTest, for the tests
# of hotkeys and the mouse hook; and one that makes the test's own windows pass
# for another program's.
target_sources(client_testsupport PRIVATE ${CMAKE_CURRENT_LIST_DIR}/xtestclient.cpp
                                          ${CMAKE_CURRENT_LIST_DIR}/xtestclient.h
                                          ${CMAKE_CURRENT_LIST_DIR}/otherprogramwindow.cpp
                                          ${CMAKE_CURRENT_LIST_DIR}/otherprogramwindow.h)
target_link_libraries(client_testsupport PUBLIC X11::X11 X11::Xtst)
