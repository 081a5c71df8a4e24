# The drawing layer over the receiver views.
target_sources(client_receiverview PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/previewdrawwidget.cpp ${CMAKE_CURRENT_LIST_DIR}/previewdrawwidget.h
    ${CMAKE_CURRENT_LIST_DIR}/previewdrawwidget.ui
    ${CMAKE_CURRENT_LIST_DIR}/scribbleareav1.cpp ${CMAKE_CURRENT_LIST_DIR}/scribbleareav1.h
)
