# Fakes of the platform layers that the capture code drives.
target_sources(client_testsupport PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/platformfakes.cpp ${CMAKE_CURRENT_LIST_DIR}/platformfakes.h)
target_link_libraries(client_testsupport PUBLIC Client::platform)
