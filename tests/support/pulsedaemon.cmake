# A private sound server with null sinks, started and stopped by a test.
target_sources(client_testsupport PRIVATE pulsedaemon.cpp pulsedaemon.h)
