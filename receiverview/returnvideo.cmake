# The return video: decoded frames and their conversion, the bounded packet
# queue, the H.264 decoder, the widget that paints the newest frame, the
# screen and camera decoder threads, the virtual camera's exported functions
# and feeder (over the platform's video output devices), the
# return-stream hub (with the built-in receiver's and the cross-network
# client's entry points, not built yet) and the video view.
target_sources(client_receiverview PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/videoframe.cpp ${CMAKE_CURRENT_LIST_DIR}/videoframe.h
    ${CMAKE_CURRENT_LIST_DIR}/blockingqueue.h
    ${CMAKE_CURRENT_LIST_DIR}/h264decoder.cpp ${CMAKE_CURRENT_LIST_DIR}/h264decoder.h
    ${CMAKE_CURRENT_LIST_DIR}/videooutput.cpp ${CMAKE_CURRENT_LIST_DIR}/videooutput.h
    ${CMAKE_CURRENT_LIST_DIR}/yuv420picture.cpp ${CMAKE_CURRENT_LIST_DIR}/yuv420picture.h
    ${CMAKE_CURRENT_LIST_DIR}/cameraexports.cpp ${CMAKE_CURRENT_LIST_DIR}/cameraexports.h
    ${CMAKE_CURRENT_LIST_DIR}/cameramanager.cpp ${CMAKE_CURRENT_LIST_DIR}/cameramanager.h
    ${CMAKE_CURRENT_LIST_DIR}/decoderthread.cpp ${CMAKE_CURRENT_LIST_DIR}/decoderthread.h
    ${CMAKE_CURRENT_LIST_DIR}/camerah264thread.cpp ${CMAKE_CURRENT_LIST_DIR}/camerah264thread.h
    ${CMAKE_CURRENT_LIST_DIR}/airplay/airplay_raopservice.cpp
    ${CMAKE_CURRENT_LIST_DIR}/airplay/airplay_raopservice.h
    ${CMAKE_CURRENT_LIST_DIR}/ovelamirrorserver.cpp ${CMAKE_CURRENT_LIST_DIR}/ovelamirrorserver.h
    ${CMAKE_CURRENT_LIST_DIR}/videopreviewserver.cpp ${CMAKE_CURRENT_LIST_DIR}/videopreviewserver.h
    ${CMAKE_CURRENT_LIST_DIR}/videopreviewimpl.cpp ${CMAKE_CURRENT_LIST_DIR}/videopreviewimpl.h
    ${CMAKE_CURRENT_LIST_DIR}/videopreview.cpp ${CMAKE_CURRENT_LIST_DIR}/videopreview.h
    # ":res/res/no_camera.png", registered by the camera decoder.
    ${CMAKE_CURRENT_LIST_DIR}/returnvideo.qrc
)
target_link_libraries(client_receiverview PUBLIC Client::encoder Client::platform Qt5::Widgets Qt5::Network
                      PRIVATE PkgConfig::FFMPEG)
