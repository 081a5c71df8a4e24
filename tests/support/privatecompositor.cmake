#A compositing manager(xcompmgr) on a test's private X server.
target_sources(client_testsupport PRIVATE ${CMAKE_CURRENT_LIST_DIR} /
               privatecompositor.cpp ${CMAKE_CURRENT_LIST_DIR} / privatecompositor.h)
    target_link_libraries(client_testsupport PUBLIC Client::platform)
