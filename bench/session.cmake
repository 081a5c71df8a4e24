# One casting session into a discarding loopback receiver, against ffmpeg.
add_executable(bench_session ${CMAKE_CURRENT_LIST_DIR}/bench_session.cpp)
kivrun_warnings(bench_session)
target_link_libraries(bench_session PRIVATE Client::session Client::capture Client::encoder
                      client_testsupport X11::X11)
