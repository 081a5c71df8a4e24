# The device list: connection statistics, typed-address history, receiver
# rows and list, the device page's panels, the address entry and its
# drop-down, and the connecting and reconnecting dialogs.
target_sources(client_discovery PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/deviceconnectstats.cpp ${CMAKE_CURRENT_LIST_DIR}/deviceconnectstats.h
    ${CMAKE_CURRENT_LIST_DIR}/devicematch.cpp ${CMAKE_CURRENT_LIST_DIR}/devicematch.h
    ${CMAKE_CURRENT_LIST_DIR}/epochclock.cpp ${CMAKE_CURRENT_LIST_DIR}/epochclock.h
    ${CMAKE_CURRENT_LIST_DIR}/formhelpers.h
    ${CMAKE_CURRENT_LIST_DIR}/ipconnectdatahelper.cpp ${CMAKE_CURRENT_LIST_DIR}/ipconnectdatahelper.h
    ${CMAKE_CURRENT_LIST_DIR}/logtext.h
    ${CMAKE_CURRENT_LIST_DIR}/oveladeviceitemwidget.cpp ${CMAKE_CURRENT_LIST_DIR}/oveladeviceitemwidget.h
    ${CMAKE_CURRENT_LIST_DIR}/oveladevicelistview.cpp ${CMAKE_CURRENT_LIST_DIR}/oveladevicelistview.h
)
target_link_libraries(client_discovery PUBLIC Qt5::Widgets)
