# Launch requests, the receiver view and file sharing: the whole window
# against the fake receiver on 127.0.0.2, in a network namespace of its own
# (the main enters it) with a private home.
kivrun_add_test(test_launchflow
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/windowfixture.h ${CMAKE_CURRENT_LIST_DIR}/settingsfixture.h
            ${CMAKE_CURRENT_LIST_DIR}/test_connectflow_main.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_launch.cpp ${CMAKE_CURRENT_LIST_DIR}/test_files.cpp
    LIBS Client::mainwindow client_resources
    PROPERTIES TIMEOUT 180)
set_property(TARGET test_launchflow APPEND PROPERTY AUTOUIC_SEARCH_PATHS
             ${PROJECT_SOURCE_DIR}/mainwindow/forms)
