# What the annotation overlay asks of the window system: whether a
# compositing manager shows translucency, a round trip so that a grab sees our
# windows' latest state, and the "above" layer without activation.
target_sources(client_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/desktopcomposition.cpp ${CMAKE_CURRENT_LIST_DIR}/desktopcomposition.h
    ${CMAKE_CURRENT_LIST_DIR}/windowtopmost.cpp ${CMAKE_CURRENT_LIST_DIR}/windowtopmost.h
)
