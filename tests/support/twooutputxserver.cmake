# A private Xorg on the dummy video driver, whose RandR outputs a test
# switches on and off.
target_sources(client_testsupport PRIVATE twooutputxserver.cpp twooutputxserver.h)
target_link_libraries(client_testsupport PUBLIC X11::X11 X11::Xrandr Client::platform)
