# The still-picture view: geometry, pictures, menu codes, input and the
# toolbar handle.
find_package(ZLIB REQUIRED)
kivrun_add_test(test_stillview NET_NAMESPACE
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_stillview.cpp
        ${CMAKE_CURRENT_LIST_DIR}/stillpicturebytes.h
    LIBS Client::receiverview client_resources ZLIB::ZLIB)
# A hostile picture of the decode fuzz target's corpus, read by name.
target_compile_definitions(test_stillview PRIVATE
    KIVRUN_STILLPICTURE_CORPUS="${PROJECT_SOURCE_DIR}/fuzz/corpus/stillpicturedecode")
