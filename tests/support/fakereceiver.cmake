# One whole fake receiver on one loopback address: the text channel, heartbeat
# and moderator servers, and on request the session, audio and input fakes.
target_sources(client_testsupport PRIVATE ${CMAKE_CURRENT_LIST_DIR}/fakereceiver.cpp
                                          ${CMAKE_CURRENT_LIST_DIR}/fakereceiver.h)

# The same receiver as a process of its own, which a test may kill, stop and
# start again (tests/support/fakereceiverprocess.cpp says how it reports).
add_executable(kivrun_fake_receiver_process ${CMAKE_CURRENT_LIST_DIR}/fakereceiverprocess.cpp)
kivrun_warnings(kivrun_fake_receiver_process)
target_link_libraries(kivrun_fake_receiver_process PRIVATE client_testsupport)
