# Encoding speed of the software encoders beside Debian's ffmpeg with the same
# settings. Run by hand: build/bench/bench_encoder
add_executable(bench_encoder ${CMAKE_CURRENT_SOURCE_DIR}/bench_encoder.cpp)
kivrun_warnings(bench_encoder)
target_link_libraries(bench_encoder PRIVATE Client::encoder benchmark::benchmark Qt5::Core)
