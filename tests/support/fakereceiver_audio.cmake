# The receiver's audio port for the sound sender's tests.
target_sources(client_testsupport PRIVATE fakeaudioreceiver.cpp fakeaudioreceiver.h)
target_sources(client_testsupport PRIVATE aacdecodehelper.cpp aacdecodehelper.h)
target_link_libraries(client_testsupport PUBLIC PkgConfig::FDKAAC)
