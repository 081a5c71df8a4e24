# The connection quality level graded from round-trip times and the casting
# statistics.
target_sources(client_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/netquality.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/netquality.h)
