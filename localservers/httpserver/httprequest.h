#pragma once

struct mg_connection;

// Reads one request from the connection and answers it; the caller closes
// the connection afterwards. A head that is bad, longer than 8192 bytes, or
// not complete 10 s after the accept gets no reply at all.
//
// The answer, first rule first: 400 for a request line that does not parse,
// 505 for a version other than 1.0 and 1.1; 403 for every path that is not
// the shared one (or names ".htpasswd"); the Digest challenge when a password
// file guards the path; the challenge for PUT and DELETE unless "auth_PUT"
// lets them through; 404 when the file is gone; for a folder its redirect,
// index file or listing; 304 when If-Modified-Since is later than the file;
// otherwise the file, whole or a byte range.
void handle_request(mg_connection *conn);
