# The updater: the resumable downloader against a scripted HTTP server on
# loopback, the update check and its windows, and the whole flow over TLS.
kivrun_add_test(test_update_download
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_update_download.cpp
    LIBS Client::settings)
kivrun_add_test(test_update_check
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_update_check.cpp
    LIBS Client::settings)
kivrun_add_test(test_update_windows
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_update_windows.cpp
    LIBS Client::settings client_resources)
kivrun_add_test(test_update_flow
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_update_flow.cpp
    LIBS Client::settings client_resources)
