# Session lock and suspend notices from logind on the system bus, and its
# sleep and idle inhibitor.
target_sources(client_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/loginsessionmonitor.cpp ${CMAKE_CURRENT_LIST_DIR}/loginsessionmonitor.h
    ${CMAKE_CURRENT_LIST_DIR}/sleepinhibitor.cpp ${CMAKE_CURRENT_LIST_DIR}/sleepinhibitor.h
    ${CMAKE_CURRENT_LIST_DIR}/systembus.cpp ${CMAKE_CURRENT_LIST_DIR}/systembus.h
)
target_link_libraries(client_platform PUBLIC Qt5::DBus)
