# System sound: default output switching, the volume monitor, capture,
# AAC-ELD encoding and the UDP sender.
target_sources(client_session PRIVATE
    audioutils.cpp audioutils.h
    audiodevicemonitor.cpp audiodevicemonitor.h
    audiorecorder.cpp audiorecorder.h
    audioencoder.cpp audioencoder.h
    desktop_audio.cpp desktop_audio.h
)
target_link_libraries(client_session PUBLIC PkgConfig::FFMPEG PkgConfig::FDKAAC)
