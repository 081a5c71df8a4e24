# The return-stream hub pointed at loopback for in-process tests; a library
# of its own, since it links the receiver views.
add_library(client_testsupport_hub STATIC
    ${CMAKE_CURRENT_LIST_DIR}/testhub.cpp ${CMAKE_CURRENT_LIST_DIR}/testhub.h)
kivrun_warnings(client_testsupport_hub)
target_link_libraries(client_testsupport_hub PUBLIC Client::receiverview)
