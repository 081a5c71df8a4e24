# Core services: machine-identity rules, crash report, hotkeys, service
# queries and the shared variable store.
target_sources(client_core PRIVATE
    adaptertable.cpp adaptertable.h
    uilanguage.cpp uilanguage.h
)
