# The receiver's screen as still pictures: the fragment assembly, the
# loader that requests them and the bounded decode of what arrives.
target_sources(client_receiverview PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/fragmentassembler.cpp ${CMAKE_CURRENT_LIST_DIR}/fragmentassembler.h
    ${CMAKE_CURRENT_LIST_DIR}/imageloader.cpp ${CMAKE_CURRENT_LIST_DIR}/imageloader.h
    ${CMAKE_CURRENT_LIST_DIR}/stillpicturebudget.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stillpicturebudget.h
    ${CMAKE_CURRENT_LIST_DIR}/stillpicturedecoder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stillpicturedecoder.h
    ${CMAKE_CURRENT_LIST_DIR}/stillpicturedecodequeue.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stillpicturedecodequeue.h
    ${CMAKE_CURRENT_LIST_DIR}/stillpicturedevice.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stillpicturedevice.h
    ${CMAKE_CURRENT_LIST_DIR}/stillpicturescreen.cpp ${CMAKE_CURRENT_LIST_DIR}/stillpicturescreen.h
)
# A PNG's compressed rows are inflated once, into nothing, before the reader
# sees them.
find_package(ZLIB REQUIRED)
target_link_libraries(client_receiverview PRIVATE ZLIB::ZLIB)
