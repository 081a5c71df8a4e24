# The stop listener on its fixed port, UDP 48700: each test process in a
# network namespace of its own.
kivrun_add_test(test_stoplistener NET_NAMESPACE
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/localtestsupport.h
        ${CMAKE_CURRENT_LIST_DIR}/test_stoplistener.cpp
    LIBS Client::localservers Qt5::Network Qt5::Test
    PROPERTIES TIMEOUT 120)


# Readers of outside JSON fed repeated keys (stop datagrams over UDP, the
# connection statistics from the settings file), under LeakSanitizer: the
# process fails at exit when one leaked.
add_executable(test_jsonreaders_leaks ${CMAKE_CURRENT_LIST_DIR}/test_jsonreaders_leaks.cpp)
kivrun_warnings(test_jsonreaders_leaks)
target_compile_options(test_jsonreaders_leaks PRIVATE -fsanitize=leak)
target_link_options(test_jsonreaders_leaks PRIVATE -fsanitize=leak)
target_link_libraries(test_jsonreaders_leaks PRIVATE
    Client::localservers Client::discovery client_testsupport GTest::gtest)
kivrun_test_environment(leaks_environment
    "LSAN_OPTIONS=exitcode=23:suppressions=${PROJECT_SOURCE_DIR}/fuzz/lsan.supp")
gtest_discover_tests(test_jsonreaders_leaks DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 30
    PROPERTIES ENVIRONMENT "${leaks_environment}" TIMEOUT 120)
