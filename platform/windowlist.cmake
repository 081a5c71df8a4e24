# The desktop's top-level windows for the source chooser, and live pictures
# of them (XDamage-driven re-captures on a thread of their own); our own
# windows destroyed, or mapped by a manager after we hid them.
target_sources(client_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/netwmicon.cpp ${CMAKE_CURRENT_LIST_DIR}/netwmicon.h
    ${CMAKE_CURRENT_LIST_DIR}/windowlist.cpp ${CMAKE_CURRENT_LIST_DIR}/windowlist.h
    ${CMAKE_CURRENT_LIST_DIR}/windowownerproperty.cpp
    ${CMAKE_CURRENT_LIST_DIR}/windowownerproperty.h
    ${CMAKE_CURRENT_LIST_DIR}/windowthumbnails.cpp ${CMAKE_CURRENT_LIST_DIR}/windowthumbnails.h
    ${CMAKE_CURRENT_LIST_DIR}/x11windowlist.cpp
    ${CMAKE_CURRENT_LIST_DIR}/x11windowthumbnails.cpp
    ${CMAKE_CURRENT_LIST_DIR}/windowdestroywatch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/windowdestroywatch.h
    ${CMAKE_CURRENT_LIST_DIR}/hiddenwindowguard.cpp
    ${CMAKE_CURRENT_LIST_DIR}/hiddenwindowguard.h
)
target_link_libraries(client_platform PUBLIC PkgConfig::XEXT X11::X11)
