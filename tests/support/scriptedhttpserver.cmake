# A scripted HTTP server (ranges, chunked, gzip, stalls, cuts, resets, any
# status), plain or over TLS with a certificate the test makes with OpenSSL.
find_package(ZLIB REQUIRED)
target_sources(client_testsupport PRIVATE ${CMAKE_CURRENT_LIST_DIR}/scriptedhttpserver.cpp
                                          ${CMAKE_CURRENT_LIST_DIR}/scriptedhttpserver.h
                                          ${CMAKE_CURRENT_LIST_DIR}/testcertificate.cpp
                                          ${CMAKE_CURRENT_LIST_DIR}/testcertificate.h)
target_link_libraries(client_testsupport PUBLIC Qt5::Network PRIVATE PkgConfig::OPENSSL ZLIB::ZLIB)
