# The still-picture decoder against pictures in every format a receiver might
# send: the four it decodes, and hostile ones that must stay undecoded.
find_package(ZLIB REQUIRED)
kivrun_add_test(test_stillpicturedecoder
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_stillpicturedecoder.cpp
        ${CMAKE_CURRENT_LIST_DIR}/stillpicturebytes.h
    LIBS Client::receiverview ZLIB::ZLIB)
# The hostile pictures that once cost gigabytes or minutes are in the decode
# fuzz target's corpus and are decoded here by name.
target_compile_definitions(test_stillpicturedecoder PRIVATE
    KIVRUN_STILLPICTURE_CORPUS="${PROJECT_SOURCE_DIR}/fuzz/corpus/stillpicturedecode")
