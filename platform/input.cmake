# Synthetic input over XTest for the receiver's remote control, with its key
# tables.
target_sources(client_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/inputinjector.h
    ${CMAKE_CURRENT_LIST_DIR}/inputkeytables.cpp ${CMAKE_CURRENT_LIST_DIR}/inputkeytables.h
    ${CMAKE_CURRENT_LIST_DIR}/xtestinputinjector.cpp
)
# libxkbcommon names the character of a keysym.
target_link_libraries(client_platform PUBLIC PkgConfig::XEXT PRIVATE PkgConfig::XKBCOMMON)
