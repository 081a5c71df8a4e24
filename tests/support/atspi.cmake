# The accessibility bus a screen reader listens on, for a test program's
# main, a listener on it that reports what reaches a screen reader, and
# Orca itself on it.
target_sources(client_testsupport PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/atspidesktop.cpp ${CMAKE_CURRENT_LIST_DIR}/atspidesktop.h
    ${CMAKE_CURRENT_LIST_DIR}/atspilistener.cpp ${CMAKE_CURRENT_LIST_DIR}/atspilistener.h
    ${CMAKE_CURRENT_LIST_DIR}/orcascreenreader.cpp ${CMAKE_CURRENT_LIST_DIR}/orcascreenreader.h)
target_compile_definitions(client_testsupport PRIVATE
    KIVRUN_ATSPI_LISTENER="${CMAKE_CURRENT_LIST_DIR}/atspilistener.py"
    KIVRUN_ORCA_HEADLESS="${CMAKE_CURRENT_LIST_DIR}/orcaheadless.py")
