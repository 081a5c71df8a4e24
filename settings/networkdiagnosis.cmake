# The network diagnosis dialog, its latency chart and its ping worker.
target_sources(client_settings PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/dialognetworkdiagnosis.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dialognetworkdiagnosis.h
    ${CMAKE_CURRENT_LIST_DIR}/latencyscale.cpp ${CMAKE_CURRENT_LIST_DIR}/latencyscale.h
    ${CMAKE_CURRENT_LIST_DIR}/pingbarchart.cpp ${CMAKE_CURRENT_LIST_DIR}/pingbarchart.h
    ${CMAKE_CURRENT_LIST_DIR}/pingworker.cpp ${CMAKE_CURRENT_LIST_DIR}/pingworker.h
)
