# Shared variable store and service queries.
target_sources(client_platform PRIVATE
    globalvarstorage.cpp globalvarstorage.h
    qtservicecontroller.cpp qtservicecontroller.h
)
target_link_libraries(client_platform PUBLIC Qt5::DBus)
