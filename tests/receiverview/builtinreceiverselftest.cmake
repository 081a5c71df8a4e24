# The built-in receiver fed by kivrun-cast on a private X screen, at the
# design ports on 127.0.0.240, in a network namespace of its own. It encodes
# and decodes for real within the cast's three seconds, so it runs alone: on
# a machine that the rest of the suite loads, too few frames make it through.
kivrun_add_test(test_builtinreceiver_selftest NET_NAMESPACE
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/test_builtinreceiverselftest.cpp
        ${CMAKE_SOURCE_DIR}/tests/capture/xscene.cpp ${CMAKE_SOURCE_DIR}/tests/capture/xscene.h
    LIBS Client::receiverview client_testsupport_hub X11::X11 PkgConfig::FFMPEG
    PROPERTIES TIMEOUT 180 RUN_SERIAL TRUE)
target_compile_definitions(test_builtinreceiver_selftest PRIVATE
    KIVRUN_CAST_PATH="$<TARGET_FILE:kivrun-cast>")
add_dependencies(test_builtinreceiver_selftest kivrun-cast)
