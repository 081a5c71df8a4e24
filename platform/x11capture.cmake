# Screen capture back ends on X11: topology, pixels, duplication, pointer,
# window geometry, and the channel to the virtual-display driver.
target_sources(client_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/backendfactory.h
    ${CMAKE_CURRENT_LIST_DIR}/cursorsource.cpp ${CMAKE_CURRENT_LIST_DIR}/cursorsource.h
    ${CMAKE_CURRENT_LIST_DIR}/deviceclasslist.cpp ${CMAKE_CURRENT_LIST_DIR}/deviceclasslist.h
    ${CMAKE_CURRENT_LIST_DIR}/displaytopology.cpp ${CMAKE_CURRENT_LIST_DIR}/displaytopology.h
    ${CMAKE_CURRENT_LIST_DIR}/posixhandles.h
    ${CMAKE_CURRENT_LIST_DIR}/processpaths.cpp ${CMAKE_CURRENT_LIST_DIR}/processpaths.h
    ${CMAKE_CURRENT_LIST_DIR}/screenduplication.cpp ${CMAKE_CURRENT_LIST_DIR}/screenduplication.h
    ${CMAKE_CURRENT_LIST_DIR}/screencapture.cpp ${CMAKE_CURRENT_LIST_DIR}/screencapture.h
    ${CMAKE_CURRENT_LIST_DIR}/virtualdisplayprotocol.cpp ${CMAKE_CURRENT_LIST_DIR}/virtualdisplayprotocol.h
    ${CMAKE_CURRENT_LIST_DIR}/windowgeometry.cpp ${CMAKE_CURRENT_LIST_DIR}/windowgeometry.h
    ${CMAKE_CURRENT_LIST_DIR}/windowhandle.h
    ${CMAKE_CURRENT_LIST_DIR}/x11display.cpp ${CMAKE_CURRENT_LIST_DIR}/x11display.h
    ${CMAKE_CURRENT_LIST_DIR}/x11frameextents.cpp ${CMAKE_CURRENT_LIST_DIR}/x11frameextents.h
    ${CMAKE_CURRENT_LIST_DIR}/x11rawevents.cpp ${CMAKE_CURRENT_LIST_DIR}/x11rawevents.h
    ${CMAKE_CURRENT_LIST_DIR}/x11shmsegment.cpp ${CMAKE_CURRENT_LIST_DIR}/x11shmsegment.h
)
target_link_libraries(client_platform PUBLIC PkgConfig::XEXT)
