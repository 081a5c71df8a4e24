# The receiver's screen as still pictures: the fragment assembly and the
# loader that requests them.
target_sources(client_receiverview PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/fragmentassembler.cpp ${CMAKE_CURRENT_LIST_DIR}/fragmentassembler.h
    ${CMAKE_CURRENT_LIST_DIR}/imageloader.cpp ${CMAKE_CURRENT_LIST_DIR}/imageloader.h
)
