# System sound: encode speed as a multiple of real time and capture-to-
# datagram latency (on a private sound server). Run by hand: build/bench/bench_audio
add_executable(bench_audio
    ${CMAKE_CURRENT_SOURCE_DIR}/bench_audio.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/pulsedaemon.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/daemonprocess.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/fakeaudioreceiver.cpp)
kivrun_warnings(bench_audio)
target_link_libraries(bench_audio PRIVATE Client::session benchmark::benchmark Qt5::Core)
