kivrun_add_test(test_pulseaudio
    SOURCES test_pulseaudio.cpp
    LIBS Client::platform)
