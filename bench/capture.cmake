# Grabber speed under X (run with DISPLAY pointing at a 1920x1080 Xvfb).
add_executable(bench_capture ${CMAKE_CURRENT_LIST_DIR}/bench_capture.cpp)
kivrun_warnings(bench_capture)
target_link_libraries(bench_capture PRIVATE Client::capture X11::X11)
