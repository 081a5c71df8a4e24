# The command-line caster into a discarding loopback receiver, against ffmpeg.
add_executable(bench_session ${CMAKE_CURRENT_LIST_DIR}/bench_session.cpp
               ${CMAKE_CURRENT_LIST_DIR}/benchfigures.cpp
               ${CMAKE_CURRENT_LIST_DIR}/panningdesktop.cpp
               ${PROJECT_SOURCE_DIR}/tests/tools/castfakes.cpp)
kivrun_warnings(bench_session)
target_link_libraries(bench_session PRIVATE Client::session Client::capture Client::encoder
                      client_testsupport X11::X11)
# It measures the command-line caster as a user runs it.
target_compile_definitions(bench_session PRIVATE KIVRUN_CAST_PATH="$<TARGET_FILE:kivrun-cast>")
add_dependencies(bench_session kivrun-cast)

# How long a change of the screen takes to reach the receiver, step by step.
add_executable(bench_latency ${CMAKE_CURRENT_LIST_DIR}/bench_latency.cpp
               ${CMAKE_CURRENT_LIST_DIR}/benchfigures.cpp)
kivrun_warnings(bench_latency)
target_link_libraries(bench_latency PRIVATE Client::session Client::capture Client::encoder
                      client_testsupport PkgConfig::FFMPEG X11::X11)

# The command-line caster under a receiver that floods its moderator channel:
# memory, heartbeat, log and the end.
add_executable(bench_moderatorflood ${CMAKE_CURRENT_LIST_DIR}/bench_moderatorflood.cpp
               ${CMAKE_CURRENT_LIST_DIR}/castflood.cpp
               ${PROJECT_SOURCE_DIR}/tests/tools/castfakes.cpp)
kivrun_warnings(bench_moderatorflood)
target_link_libraries(bench_moderatorflood PRIVATE Client::session client_testsupport)
target_compile_definitions(bench_moderatorflood PRIVATE
    KIVRUN_CAST_PATH="$<TARGET_FILE:kivrun-cast>")
add_dependencies(bench_moderatorflood kivrun-cast)

# The command-line caster under a receiver that floods its remote-input port:
# memory, heartbeat, log, settings file and the end.
add_executable(bench_inputflood ${CMAKE_CURRENT_LIST_DIR}/bench_inputflood.cpp
               ${CMAKE_CURRENT_LIST_DIR}/castflood.cpp
               ${PROJECT_SOURCE_DIR}/tests/tools/castfakes.cpp)
kivrun_warnings(bench_inputflood)
target_link_libraries(bench_inputflood PRIVATE Client::session client_testsupport)
target_compile_definitions(bench_inputflood PRIVATE KIVRUN_CAST_PATH="$<TARGET_FILE:kivrun-cast>")
add_dependencies(bench_inputflood kivrun-cast)

# What a frame of a cast costs by stage, beside libx264 alone on the same
# pictures, and where its latency goes.
add_executable(bench_framecost ${CMAKE_CURRENT_LIST_DIR}/bench_framecost.cpp
               ${CMAKE_CURRENT_LIST_DIR}/benchfigures.cpp
               ${CMAKE_CURRENT_LIST_DIR}/panningdesktop.cpp)
kivrun_warnings(bench_framecost)
target_link_libraries(bench_framecost PRIVATE Client::session Client::capture Client::encoder
                      client_testsupport PkgConfig::FFMPEG X11::X11)
