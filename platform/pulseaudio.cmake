# The sound server layer: sinks, default sink, mute and volume, change
# notifications, and recording a sink's monitor.
target_sources(client_platform PRIVATE
    pulseaudioclient.cpp pulseaudioclient.h
    pulsehandles.h
    pulsemonitorrecorder.cpp pulsemonitorrecorder.h
)
target_link_libraries(client_platform PUBLIC PkgConfig::PULSE)
