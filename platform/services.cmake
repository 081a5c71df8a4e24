# Shared variable store, service queries, crash handling and crash report.
target_sources(client_platform PRIVATE
    crashhandler.cpp crashhandler.h
    crashinfor.cpp crashinfor.h
    globalvarstorage.cpp globalvarstorage.h
    qtservicecontroller.cpp qtservicecontroller.h
)
target_link_libraries(client_platform PUBLIC Qt5::DBus Qt5::Network ${CMAKE_DL_LIBS})
