# Shared variable store and service queries.
target_sources(client_platform PRIVATE
    globalvarstorage.cpp globalvarstorage.h
)
