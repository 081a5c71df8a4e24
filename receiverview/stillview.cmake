# The still-picture view of a receiver's screen.
target_sources(client_receiverview PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/desktop_preview.cpp ${CMAKE_CURRENT_LIST_DIR}/desktop_preview.h
    ${CMAKE_CURRENT_LIST_DIR}/desktop_preview.ui
    ${CMAKE_CURRENT_LIST_DIR}/viewplacement.cpp ${CMAKE_CURRENT_LIST_DIR}/viewplacement.h
)
