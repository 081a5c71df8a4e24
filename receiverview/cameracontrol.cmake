# The camera control channel: the worker that asks the receiver's camera
# service about its camera and switches camera and microphone.
target_sources(client_receiverview PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/camerapromonitor.cpp ${CMAKE_CURRENT_LIST_DIR}/camerapromonitor.h)
