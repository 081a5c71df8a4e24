# The views' command sender on the receiver's text channel.
target_sources(client_receiverview PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/desktop_eventhelper.cpp ${CMAKE_CURRENT_LIST_DIR}/desktop_eventhelper.h
)
target_link_libraries(client_receiverview PUBLIC Client::connection Client::session
                      Client::discovery Client::uikit Qt5::Widgets Qt5::Network)
