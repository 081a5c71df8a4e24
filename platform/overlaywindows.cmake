# What the annotation overlay and the casting bar ask of the window system:
# whether a compositing manager shows translucency, a round trip so that a
# grab sees our windows' latest state, the "above" layer without activation,
# and a window kept above every managed one.
target_sources(client_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/desktopcomposition.cpp ${CMAKE_CURRENT_LIST_DIR}/desktopcomposition.h
    ${CMAKE_CURRENT_LIST_DIR}/windowtopmost.cpp ${CMAKE_CURRENT_LIST_DIR}/windowtopmost.h
    ${CMAKE_CURRENT_LIST_DIR}/stacktopkeeper.cpp ${CMAKE_CURRENT_LIST_DIR}/stacktopkeeper.h
)
