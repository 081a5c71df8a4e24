# The return video: decoded frames and their conversion, the bounded packet
# queue, the H.264 decoder, the widget that paints the newest frame, the
# screen and camera decoder threads and the virtual camera's feeder.
target_sources(client_receiverview PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/videoframe.cpp ${CMAKE_CURRENT_LIST_DIR}/videoframe.h
    ${CMAKE_CURRENT_LIST_DIR}/blockingqueue.h
    ${CMAKE_CURRENT_LIST_DIR}/h264decoder.cpp ${CMAKE_CURRENT_LIST_DIR}/h264decoder.h
    ${CMAKE_CURRENT_LIST_DIR}/videooutput.cpp ${CMAKE_CURRENT_LIST_DIR}/videooutput.h
    ${CMAKE_CURRENT_LIST_DIR}/yuv420picture.cpp ${CMAKE_CURRENT_LIST_DIR}/yuv420picture.h
    ${CMAKE_CURRENT_LIST_DIR}/cameramanager.cpp ${CMAKE_CURRENT_LIST_DIR}/cameramanager.h
    ${CMAKE_CURRENT_LIST_DIR}/decoderthread.cpp ${CMAKE_CURRENT_LIST_DIR}/decoderthread.h
    ${CMAKE_CURRENT_LIST_DIR}/camerah264thread.cpp ${CMAKE_CURRENT_LIST_DIR}/camerah264thread.h
    # ":res/res/no_camera.png", registered by the camera decoder.
    ${CMAKE_CURRENT_LIST_DIR}/returnvideo.qrc
)
target_link_libraries(client_receiverview PUBLIC Client::encoder Qt5::Widgets
                      PRIVATE PkgConfig::FFMPEG)
