# The running processes from /proc: executable names, socket holders, and
# ending one process by its name.
target_sources(client_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/processtable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/processtable.h
)
