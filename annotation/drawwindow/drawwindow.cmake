# The drawing windows that the client never creates: the simple draw window
# with its canvas, pen strip, picker and open button, and the desktop view
# with its side toolbars.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(client_annotation PRIVATE
    ${_dir}/drawcontrolsimpledialog.cpp ${_dir}/drawcontrolsimpledialog.h
    ${_dir}/drawcontrolsimpledialog.ui
    ${_dir}/drawcontrolsimpledialogtool.cpp ${_dir}/drawcontrolsimpledialogtool.h
    ${_dir}/drawcontrolsimpledialogtool.ui
    ${_dir}/drawwindow.cpp ${_dir}/drawwindow.h
    ${_dir}/drawwindowgeometry.cpp ${_dir}/drawwindowgeometry.h
    ${_dir}/openwindow.cpp ${_dir}/openwindow.h ${_dir}/openwindow.ui
    ${_dir}/remotedesktoptoolbar.cpp ${_dir}/remotedesktoptoolbar.h
    ${_dir}/remotedesktoptoolbar.ui
    ${_dir}/remotedesktopwidget.cpp ${_dir}/remotedesktopwidget.h
    ${_dir}/remotedrawtoolbar.cpp ${_dir}/remotedrawtoolbar.h ${_dir}/remotedrawtoolbar.ui
    ${_dir}/remotesidetoolbar.cpp ${_dir}/remotesidetoolbar.h
    ${_dir}/scribblearea.cpp ${_dir}/scribblearea.h
)
unset(_dir)
