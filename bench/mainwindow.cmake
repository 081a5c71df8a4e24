# The whole window casting 1920x1080 to a fake receiver: the longest stall of
# the window's thread and the moderator heartbeats' spacing.
add_executable(bench_castwindow ${CMAKE_CURRENT_LIST_DIR}/bench_castwindow.cpp
               ${CMAKE_CURRENT_LIST_DIR}/benchfigures.cpp
               ${CMAKE_CURRENT_LIST_DIR}/panningdesktop.cpp
               ${CMAKE_CURRENT_LIST_DIR}/timedapplication.cpp
               ${CMAKE_CURRENT_LIST_DIR}/windowbench.cpp
               ${PROJECT_SOURCE_DIR}/tests/mainwindow/testnetwork.h)
kivrun_warnings(bench_castwindow)
target_link_libraries(bench_castwindow PRIVATE Client::mainwindow client_resources
                      client_testsupport X11::X11)
target_include_directories(bench_castwindow PRIVATE ${Qt5Core_PRIVATE_INCLUDE_DIRS})
set_property(TARGET bench_castwindow APPEND PROPERTY AUTOUIC_SEARCH_PATHS
             ${PROJECT_SOURCE_DIR}/mainwindow/forms)

# The window chooser opening over 20 windows in the whole window: the longest
# stall of the window's thread and the moderator heartbeats' spacing.
add_executable(bench_chooseropen ${CMAKE_CURRENT_LIST_DIR}/bench_chooseropen.cpp
               ${CMAKE_CURRENT_LIST_DIR}/timedapplication.cpp
               ${CMAKE_CURRENT_LIST_DIR}/windowbench.cpp
               ${PROJECT_SOURCE_DIR}/tests/mainwindow/testnetwork.h)
kivrun_warnings(bench_chooseropen)
target_link_libraries(bench_chooseropen PRIVATE Client::mainwindow client_resources
                      client_testsupport)
target_include_directories(bench_chooseropen PRIVATE ${Qt5Core_PRIVATE_INCLUDE_DIRS})
set_property(TARGET bench_chooseropen APPEND PROPERTY AUTOUIC_SEARCH_PATHS
             ${PROJECT_SOURCE_DIR}/mainwindow/forms)
