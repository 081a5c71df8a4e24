# The frameless windows read back from a private X server's screen, without
# and with a compositing manager (xcompmgr), once for each screen size a
# person may have; each screen is written under artefacts/screens/<size>.
foreach(_kivrun_size IN ITEMS "1920;1080" "1366;768")
    list(GET _kivrun_size 0 _kivrun_width)
    list(GET _kivrun_size 1 _kivrun_height)
    set(_kivrun_target test_cardsonscreen_${_kivrun_width})
    kivrun_add_test(${_kivrun_target}
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cardsonscreen.cpp
        LIBS Client::mainwindow client_resources X11::X11
        ENV "QT_QPA_PLATFORM=xcb")
    target_compile_definitions(${_kivrun_target} PRIVATE
        KIVRUN_SCREEN_WIDTH=${_kivrun_width} KIVRUN_SCREEN_HEIGHT=${_kivrun_height}
        KIVRUN_SCREEN_SUITE=CardsOnScreen${_kivrun_width}
        KIVRUN_PICTURE_DIR="${CMAKE_BINARY_DIR}/artefacts/screens")
endforeach()
