# Launch requests, the receiver view and file sharing: the whole window
# against the fake receiver on 127.0.0.2, in a network namespace of its own
# with a private home.
kivrun_add_window_test(test_launchflow NET_NAMESPACE
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/windowfixture.h ${CMAKE_CURRENT_LIST_DIR}/settingsfixture.h
            ${CMAKE_CURRENT_LIST_DIR}/test_launch.cpp ${CMAKE_CURRENT_LIST_DIR}/test_files.cpp
    LIBS Client::mainwindow client_resources
    PROPERTIES TIMEOUT 180)

# The receiver view side on a private X server in the namespace (its main
# starts both); pictures under artefacts/mainwindow in the build folder.
kivrun_add_window_test(test_receiverviewflow PICTURES
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/windowfixture.h ${CMAKE_CURRENT_LIST_DIR}/settingsfixture.h
            ${CMAKE_CURRENT_LIST_DIR}/test_receiverview_main.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_receiverview.cpp
    LIBS Client::mainwindow client_resources
    PROPERTIES TIMEOUT 180)
