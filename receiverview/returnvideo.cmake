# The return video: decoded frames and their conversion, the bounded packet
# queue, the H.264 decoder and the widget that paints the newest frame.
target_sources(client_receiverview PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/videoframe.cpp ${CMAKE_CURRENT_LIST_DIR}/videoframe.h
    ${CMAKE_CURRENT_LIST_DIR}/blockingqueue.h
    ${CMAKE_CURRENT_LIST_DIR}/h264decoder.cpp ${CMAKE_CURRENT_LIST_DIR}/h264decoder.h
    ${CMAKE_CURRENT_LIST_DIR}/videooutput.cpp ${CMAKE_CURRENT_LIST_DIR}/videooutput.h
)
target_link_libraries(client_receiverview PUBLIC Client::encoder Qt5::Widgets
                      PRIVATE PkgConfig::FFMPEG)
