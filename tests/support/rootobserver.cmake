# A window manager's view of the test's X server, for the window-state tests,
# and a count of the top-level windows mapped on it.
target_sources(client_testsupport PRIVATE rootobserver.cpp rootobserver.h
    toplevelmapcounter.cpp toplevelmapcounter.h)
target_link_libraries(client_testsupport PUBLIC X11::X11)
