kivrun_add_test(test_audio
    SOURCES test_audioencoder.cpp test_audiodevices.cpp test_audiosender.cpp
    LIBS Client::session PkgConfig::FDKAAC
    PROPERTIES TIMEOUT 120)
