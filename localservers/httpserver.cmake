# The embedded HTTP file server: context, options, listeners and workers;
# request heads, path mapping, responses, password files and folders.
target_sources(client_localservers PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/httpserver/httpserver.cpp
    ${CMAKE_CURRENT_LIST_DIR}/httpserver/httpserver.h
    ${CMAKE_CURRENT_LIST_DIR}/httpserver/httpcontext.h
    ${CMAKE_CURRENT_LIST_DIR}/httpserver/httplog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/httpserver/httplog.h
    ${CMAKE_CURRENT_LIST_DIR}/httpserver/httpoptions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/httpserver/httpoptions.h
    ${CMAKE_CURRENT_LIST_DIR}/httpserver/httplisteners.cpp
    ${CMAKE_CURRENT_LIST_DIR}/httpserver/httplisteners.h
    ${CMAKE_CURRENT_LIST_DIR}/httpserver/httpworkers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/httpserver/httpworkers.h
    ${CMAKE_CURRENT_LIST_DIR}/httpserver/httprequesthead.cpp
    ${CMAKE_CURRENT_LIST_DIR}/httpserver/httprequesthead.h
    ${CMAKE_CURRENT_LIST_DIR}/httpserver/httppath.cpp
    ${CMAKE_CURRENT_LIST_DIR}/httpserver/httppath.h
    ${CMAKE_CURRENT_LIST_DIR}/httpserver/sharedpath.cpp
    ${CMAKE_CURRENT_LIST_DIR}/httpserver/sharedpath.h
    ${CMAKE_CURRENT_LIST_DIR}/httpserver/httpconnection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/httpserver/httpconnection.h
    ${CMAKE_CURRENT_LIST_DIR}/httpserver/httprequest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/httpserver/httprequest.h
    ${CMAKE_CURRENT_LIST_DIR}/httpserver/httpresponse.cpp
    ${CMAKE_CURRENT_LIST_DIR}/httpserver/httpresponse.h
    ${CMAKE_CURRENT_LIST_DIR}/httpserver/httprange.cpp
    ${CMAKE_CURRENT_LIST_DIR}/httpserver/httprange.h
    ${CMAKE_CURRENT_LIST_DIR}/httpserver/httpdate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/httpserver/httpdate.h
    ${CMAKE_CURRENT_LIST_DIR}/httpserver/mimetypes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/httpserver/mimetypes.h
    ${CMAKE_CURRENT_LIST_DIR}/httpserver/httpauth.cpp
    ${CMAKE_CURRENT_LIST_DIR}/httpserver/httpauth.h
    ${CMAKE_CURRENT_LIST_DIR}/httpserver/httpfolder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/httpserver/httpfolder.h
)
