# Annotation toolbars: pen style, board, desktop draw and eraser toolbars, the
# pen colour table, the desktop's resized signal and the button faces.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(client_annotation PRIVATE
    ${_dir}/annotationresources.cpp ${_dir}/annotationresources.h
    ${_dir}/desktopresizesignal.cpp ${_dir}/desktopresizesignal.h
    ${_dir}/drawboardtoolbar.cpp ${_dir}/drawboardtoolbar.h
    ${_dir}/drawboardtoolbar.ui
    ${_dir}/drawdesktoptoolbar.cpp ${_dir}/drawdesktoptoolbar.h
    ${_dir}/drawdesktoptoolbar.ui
    ${_dir}/drawerasertoolbar.cpp ${_dir}/drawerasertoolbar.h
    ${_dir}/drawerasertoolbar.ui
    ${_dir}/drawpenstyletoolbar.cpp ${_dir}/drawpenstyletoolbar.h
    ${_dir}/drawpenstyletoolbar.ui
    ${_dir}/pencolorpreset.cpp ${_dir}/pencolorpreset.h
    ${_dir}/toolbargeometry.cpp ${_dir}/toolbargeometry.h
    ${PROJECT_SOURCE_DIR}/resources/annotation/annotation.qrc
)
# The board and desktop toolbars connect their buttons themselves: by-name
# connection would warn for their resize slot.
set_property(SOURCE ${_dir}/drawboardtoolbar.ui ${_dir}/drawdesktoptoolbar.ui APPEND PROPERTY
             AUTOUIC_OPTIONS --no-autoconnection)
unset(_dir)

# Redraws the committed button faces (see resources/annotation/drawicons.cpp).
add_executable(kivrun-annotation-icons ${PROJECT_SOURCE_DIR}/resources/annotation/drawicons.cpp)
kivrun_warnings(kivrun-annotation-icons)
target_link_libraries(kivrun-annotation-icons PRIVATE Qt5::Gui)
