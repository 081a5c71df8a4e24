#One whole fake receiver on one loopback address : the text channel, heartbeat
#and moderator servers, and on request the session, audio and input fakes.
target_sources(client_testsupport PRIVATE ${CMAKE_CURRENT_LIST_DIR} /
               fakereceiver.cpp ${CMAKE_CURRENT_LIST_DIR} / fakereceiver.h)
