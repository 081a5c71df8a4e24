# The still-picture view as far as the main window steers it today.
target_sources(client_receiverview PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/desktop_preview.cpp ${CMAKE_CURRENT_LIST_DIR}/desktop_preview.h
)
