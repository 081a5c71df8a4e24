# Machine identity: the Linux adapter table and HardInfoManager over it.
target_sources(client_platform PRIVATE
    hardinfomanager.cpp hardinfomanager.h
    netadapters.cpp netadapters.h
)
target_link_libraries(client_platform PUBLIC Qt5::Network)
