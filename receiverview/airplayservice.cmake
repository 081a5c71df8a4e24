# The built-in receiver's service: the session server's request handling,
# the mirror stream server with its packet reassembly, the log of refused
# peers, and RTP audio.
set(_airplay ${CMAKE_CURRENT_LIST_DIR}/airplay)
target_sources(client_receiverview PRIVATE
    ${_airplay}/accepterrors.h
    ${_airplay}/mirrorstreambuffer.cpp ${_airplay}/mirrorstreambuffer.h
    ${_airplay}/refusedpeerlog.cpp ${_airplay}/refusedpeerlog.h
    ${_airplay}/tcpserver.cpp ${_airplay}/tcpserver.h
    ${_airplay}/setupplist.cpp ${_airplay}/setupplist.h
    ${_airplay}/audiopacketring.cpp ${_airplay}/audiopacketring.h
    ${_airplay}/rtpaudioreceiver.cpp ${_airplay}/rtpaudioreceiver.h
)
target_link_libraries(client_receiverview PRIVATE PkgConfig::PLIST)
unset(_airplay)
