# The receiver-view interface and the TV-mirror viewer's window modes, as far
# as the main window steers them.
target_sources(client_receiverview PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/desktop_preview_control.h
    ${CMAKE_CURRENT_LIST_DIR}/desktop_preview_v2.cpp ${CMAKE_CURRENT_LIST_DIR}/desktop_preview_v2.h
)
# What both receiver views put around the receiver's screen.
target_sources(client_receiverview PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/receiverviewcontrols.cpp
    ${CMAKE_CURRENT_LIST_DIR}/receiverviewcontrols.h
)
