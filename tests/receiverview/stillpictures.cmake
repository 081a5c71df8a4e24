# Still pictures: fragment assembly as a table, the loader against a fake
# receiver on loopback.
find_package(ZLIB REQUIRED)
kivrun_add_test(test_stillpictures NET_NAMESPACE
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_stillpictures.cpp
        ${CMAKE_CURRENT_LIST_DIR}/stillpicturebytes.h
    LIBS Client::receiverview ZLIB::ZLIB)
