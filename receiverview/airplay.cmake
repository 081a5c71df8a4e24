# The built-in receiver: session transport (request server, request parser,
# responses, logger).
set(_airplay ${CMAKE_CURRENT_LIST_DIR}/airplay)
target_sources(client_receiverview PRIVATE
    ${_airplay}/sessionlogger.cpp ${_airplay}/sessionlogger.h
    ${_airplay}/rtsprequest.cpp ${_airplay}/rtsprequest.h
    ${_airplay}/rtsprequeststream.cpp ${_airplay}/rtsprequeststream.h
    ${_airplay}/rtspresponse.cpp ${_airplay}/rtspresponse.h
    ${_airplay}/socketfd.h
    ${_airplay}/httpd.cpp ${_airplay}/httpd.h
)
unset(_airplay)
