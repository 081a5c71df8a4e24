# The still-picture view's decode: what hostile and large pictures cost in
# time and peak memory, through the decode queue, against goals.
find_package(ZLIB REQUIRED)
add_executable(bench_stillpictures ${CMAKE_CURRENT_LIST_DIR}/bench_stillpictures.cpp)
kivrun_warnings(bench_stillpictures)
target_link_libraries(bench_stillpictures PRIVATE Client::receiverview ZLIB::ZLIB)
