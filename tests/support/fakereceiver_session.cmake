# The fake receiver's session control, mirror-stream reader and state messages.
target_sources(client_testsupport PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/fakesessionreceiver.cpp ${CMAKE_CURRENT_LIST_DIR}/fakesessionreceiver.h
)
target_link_libraries(client_testsupport PUBLIC Qt5::Network PRIVATE PkgConfig::FFMPEG PkgConfig::PLIST)
