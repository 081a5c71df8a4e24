# Video output devices (video4linux): the virtual camera's device layer.
target_sources(client_platform PRIVATE videooutputdevices.cpp videooutputdevices.h)
