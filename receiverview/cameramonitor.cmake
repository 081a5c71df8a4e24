# The receiver camera's control channel as far as the main window names it.
target_sources(client_receiverview PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/camerepromonitor.cpp ${CMAKE_CURRENT_LIST_DIR}/camerepromonitor.h
)
