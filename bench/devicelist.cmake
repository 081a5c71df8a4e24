# A thousand receivers announced at once into the device list: how long the
# window's thread is held, against the goal.
add_executable(bench_devicelist ${CMAKE_CURRENT_LIST_DIR}/bench_devicelist.cpp)
kivrun_warnings(bench_devicelist)
target_link_libraries(bench_devicelist PRIVATE Client::discovery Qt5::Test)
