# Receivers announced at once to the device page with the application style
# sheet: the longest hold of the window's thread, against the goal.
add_executable(bench_devicelist ${CMAKE_CURRENT_LIST_DIR}/bench_devicelist.cpp)
kivrun_warnings(bench_devicelist)
target_link_libraries(bench_devicelist PRIVATE Client::discovery client_resources Qt5::Test)
