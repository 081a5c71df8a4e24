# A keyboard-only user's keys through XTest and the focus read from the
# accessible tree, for the window's keyboard walks.
target_sources(client_testsupport PRIVATE ${CMAKE_CURRENT_LIST_DIR}/keyboardwalk.cpp
                                          ${CMAKE_CURRENT_LIST_DIR}/keyboardwalk.h)
