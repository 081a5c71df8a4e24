kivrun_add_test(test_platformservices
    SOURCES test_globalvarstorage.cpp test_servicecontroller.cpp
    LIBS Client::platform Qt5::DBus)

# The crash tests run a helper that really faults; its symbols are exported
# so that the crash report can name its functions.
add_executable(crashhelper crashhelper.cpp)
kivrun_warnings(crashhelper)
set_target_properties(crashhelper PROPERTIES ENABLE_EXPORTS ON)
target_link_libraries(crashhelper PRIVATE Client::platform)

kivrun_add_test(test_crashreport
    SOURCES test_crashreport.cpp
    LIBS Client::platform Qt5::Network)
target_compile_definitions(test_crashreport PRIVATE
    KIVRUN_CRASH_HELPER="$<TARGET_FILE:crashhelper>")
add_dependencies(test_crashreport crashhelper)
