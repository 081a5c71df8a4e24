# The built-in receiver: session transport (request server, request parser,
# responses, logger, the listening thread) and key handling (RSA key, base64, MD5, digest check,
# the installation's key file).
set(_airplay ${CMAKE_CURRENT_LIST_DIR}/airplay)
target_sources(client_receiverview PRIVATE
    ${_airplay}/sessionlogger.cpp ${_airplay}/sessionlogger.h
    ${_airplay}/rtsprequest.cpp ${_airplay}/rtsprequest.h
    ${_airplay}/rtsprequeststream.cpp ${_airplay}/rtsprequeststream.h
    ${_airplay}/rtspresponse.cpp ${_airplay}/rtspresponse.h
    ${_airplay}/socketfd.h
    ${_airplay}/listeningthread.cpp ${_airplay}/listeningthread.h
    ${_airplay}/httpd.cpp ${_airplay}/httpd.h
    ${_airplay}/md5.cpp ${_airplay}/md5.h
    ${_airplay}/base64codec.cpp ${_airplay}/base64codec.h
    ${_airplay}/rsakey.cpp ${_airplay}/rsakey.h
    ${_airplay}/digestauth.cpp ${_airplay}/digestauth.h
    ${_airplay}/servicekeyfile.cpp ${_airplay}/servicekeyfile.h
)
target_link_libraries(client_receiverview PRIVATE PkgConfig::OPENSSL)
unset(_airplay)
