# A private bus daemon with a fake logind manager and session.
target_sources(client_testsupport PRIVATE ${CMAKE_CURRENT_LIST_DIR}/fakelogind.cpp
                                          ${CMAKE_CURRENT_LIST_DIR}/fakelogind.h)
target_link_libraries(client_testsupport PUBLIC Qt5::DBus)
