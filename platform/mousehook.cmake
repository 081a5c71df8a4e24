# Pointer presses anywhere on the desktop, for the global mouse hook.
target_sources(client_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/rawbuttonwatch.cpp ${CMAKE_CURRENT_LIST_DIR}/rawbuttonwatch.h
)
target_link_libraries(client_platform PUBLIC PkgConfig::XEXT)
