# The drawing overlay: its canvas, the window around it, the floating ball
# and the board save that both of them run.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(client_annotation PRIVATE
    ${_dir}/boardsave.cpp ${_dir}/boardsave.h
    ${_dir}/boardsavequeue.cpp ${_dir}/boardsavequeue.h
    ${_dir}/drawevent.h
    ${_dir}/drawsuspendball.cpp ${_dir}/drawsuspendball.h ${_dir}/drawsuspendball.ui
    ${_dir}/idialogvisibility.h
    ${_dir}/remotedrawwindow.cpp ${_dir}/remotedrawwindow.h
    ${_dir}/remotescribblearea.cpp ${_dir}/remotescribblearea.h
    ${_dir}/screenpicture.cpp ${_dir}/screenpicture.h
)
unset(_dir)
