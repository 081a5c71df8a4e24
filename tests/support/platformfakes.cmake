# Fakes of the platform layers that the capture code drives, and of the
# video output devices behind the virtual camera.
target_sources(client_testsupport PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/platformfakes.cpp ${CMAKE_CURRENT_LIST_DIR}/platformfakes.h
    ${CMAKE_CURRENT_LIST_DIR}/fakevideooutputdevices.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fakevideooutputdevices.h)
target_link_libraries(client_testsupport PUBLIC Client::platform)
