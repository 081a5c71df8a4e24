# kivrun-cast: a command-line caster over the session library.
add_executable(kivrun-cast ${CMAKE_CURRENT_LIST_DIR}/kivrun-cast/main.cpp)
kivrun_warnings(kivrun-cast)
target_link_libraries(kivrun-cast PRIVATE Client::session Client::connection Qt5::Widgets)
