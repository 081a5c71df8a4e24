#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

struct mg_connection;

// The lower-case hexadecimal MD5 digest of the texts joined as they are.
std::string mg_md5(std::initializer_list<std::string_view> texts);

// HTTP Digest authentication (qop "auth", MD5) against a password file of
// lines "user:realm:md5(user:realm:password)".
//
// The file is the "protect" entry whose URI prefix starts the request URI,
// else the "auth_gpass" file, else ".htpasswd" beside the requested file (or
// inside the requested folder). A request passes when no such file can be
// read, or when its Authorization header answers a fresh nonce of ours for
// this very URI with the digest of a user of the configured realm.
bool check_authorization(mg_connection *conn, const std::string &path, bool isDirectory);

// The same check against the "auth_PUT" file, which PUT and DELETE need; false
// when that option is unset or its file cannot be read.
bool is_authorized_for_put(mg_connection *conn);

// Nonces are the server's clock in seconds; an answer to an older one than
// this, or to one from the future, is refused.
constexpr long kNonceLifetimeSeconds = 300;
