# The device list: connection statistics, typed-address history, receiver
# rows and list, the device page's panels, the address entry and its
# drop-down, and the connecting and reconnecting dialogs.
target_sources(client_discovery PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/deviceconnectstats.cpp ${CMAKE_CURRENT_LIST_DIR}/deviceconnectstats.h
    ${CMAKE_CURRENT_LIST_DIR}/devicematch.cpp ${CMAKE_CURRENT_LIST_DIR}/devicematch.h
    ${CMAKE_CURRENT_LIST_DIR}/deviceswidget.cpp ${CMAKE_CURRENT_LIST_DIR}/deviceswidget.h
    ${CMAKE_CURRENT_LIST_DIR}/devicenotfoundwidget.cpp ${CMAKE_CURRENT_LIST_DIR}/devicenotfoundwidget.h
    ${CMAKE_CURRENT_LIST_DIR}/dialogloading.cpp ${CMAKE_CURRENT_LIST_DIR}/dialogloading.h
    ${CMAKE_CURRENT_LIST_DIR}/dialogreconnect.cpp ${CMAKE_CURRENT_LIST_DIR}/dialogreconnect.h
    ${CMAKE_CURRENT_LIST_DIR}/epochclock.cpp ${CMAKE_CURRENT_LIST_DIR}/epochclock.h
    ${CMAKE_CURRENT_LIST_DIR}/historywidget.cpp ${CMAKE_CURRENT_LIST_DIR}/historywidget.h
    ${CMAKE_CURRENT_LIST_DIR}/ipconnectdatahelper.cpp ${CMAKE_CURRENT_LIST_DIR}/ipconnectdatahelper.h
    ${CMAKE_CURRENT_LIST_DIR}/ipconnecthistoryitem.cpp ${CMAKE_CURRENT_LIST_DIR}/ipconnecthistoryitem.h
    ${CMAKE_CURRENT_LIST_DIR}/ipconnecthistorylistview.cpp ${CMAKE_CURRENT_LIST_DIR}/ipconnecthistorylistview.h
    ${CMAKE_CURRENT_LIST_DIR}/ipconnecthistorywidget.cpp ${CMAKE_CURRENT_LIST_DIR}/ipconnecthistorywidget.h
    ${CMAKE_CURRENT_LIST_DIR}/logtext.h
    ${CMAKE_CURRENT_LIST_DIR}/mylineedit.cpp ${CMAKE_CURRENT_LIST_DIR}/mylineedit.h
    ${CMAKE_CURRENT_LIST_DIR}/oveladeviceitemwidget.cpp ${CMAKE_CURRENT_LIST_DIR}/oveladeviceitemwidget.h
    ${CMAKE_CURRENT_LIST_DIR}/oveladevicelistview.cpp ${CMAKE_CURRENT_LIST_DIR}/oveladevicelistview.h
    ${CMAKE_CURRENT_LIST_DIR}/receiverlistaccessible.cpp ${CMAKE_CURRENT_LIST_DIR}/receiverlistaccessible.h
    ${CMAKE_CURRENT_LIST_DIR}/rotate_widget.cpp ${CMAKE_CURRENT_LIST_DIR}/rotate_widget.h
)
# The panels hand the chosen receiver to the connection coordinator; the
# dialogs paint the kit's card. Neither of those links discovery back.
target_link_libraries(client_discovery PUBLIC Client::uikit Client::connection Qt5::Widgets)
