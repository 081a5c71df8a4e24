# The touch-back switch that remote input reads.
target_sources(client_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/inputsettings.cpp ${CMAKE_CURRENT_LIST_DIR}/inputsettings.h
)
