# One casting session into a discarding loopback receiver, against ffmpeg.
add_executable(bench_session ${CMAKE_CURRENT_LIST_DIR}/bench_session.cpp
               ${CMAKE_CURRENT_LIST_DIR}/panningdesktop.cpp)
kivrun_warnings(bench_session)
target_link_libraries(bench_session PRIVATE Client::session Client::capture Client::encoder
                      client_testsupport X11::X11)

# How long a change of the screen takes to reach the receiver, step by step.
add_executable(bench_latency ${CMAKE_CURRENT_LIST_DIR}/bench_latency.cpp)
kivrun_warnings(bench_latency)
target_link_libraries(bench_latency PRIVATE Client::session Client::capture Client::encoder
                      client_testsupport PkgConfig::FFMPEG X11::X11)
