# The substitute virtual-display driver (see tools/virtualdisplay/main.cpp).
add_executable(kivrun-vdisplay ${CMAKE_CURRENT_LIST_DIR}/virtualdisplay/main.cpp)
kivrun_warnings(kivrun-vdisplay)
target_link_libraries(kivrun-vdisplay PRIVATE Client::platform)
