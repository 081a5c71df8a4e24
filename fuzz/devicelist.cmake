# The device list's stored texts: connection statistics and typed-address history.
kivrun_add_fuzz_target(fuzz_devicestores
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_devicestores.cpp
    LIBS Client::discovery
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/devicestores)
