# The receiver-view interface and the TV-mirror viewer.
target_sources(client_receiverview PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/desktop_preview_control.h
    ${CMAKE_CURRENT_LIST_DIR}/desktop_preview_v2.cpp ${CMAKE_CURRENT_LIST_DIR}/desktop_preview_v2.h
    ${CMAKE_CURRENT_LIST_DIR}/desktop_preview_v2.ui
)
# What both receiver views put around the receiver's screen.
target_sources(client_receiverview PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/receiverviewcontrols.cpp
    ${CMAKE_CURRENT_LIST_DIR}/receiverviewcontrols.h
    ${CMAKE_CURRENT_LIST_DIR}/receiverviewwidget.cpp
    ${CMAKE_CURRENT_LIST_DIR}/receiverviewwidget.h
)
