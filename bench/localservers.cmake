# The file server against python3 -m http.server: one large file to parallel
# loopback clients, total throughput.
add_executable(bench_httpserver ${CMAKE_CURRENT_LIST_DIR}/bench_httpserver.cpp)
kivrun_warnings(bench_httpserver)
target_link_libraries(bench_httpserver PRIVATE Client::localservers client_testsupport)
