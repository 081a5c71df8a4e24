#pragma once

// HTTP digest authentication (RFC 2617, without "qop") as the built-in
// receiver's session server checks it:
//
//   Authorization: Digest username="u", realm="r", nonce="n", uri="/x", response="<32 hex>"
//
// The text after "Digest" is split at commas; each piece, trimmed of
// spaces, that begins with one of the five names, "=" and a double quote and
// ends with a double quote gives that field. All five must be present, realm,
// nonce and uri must equal the given ones, and response must equal
//   MD5(hex(MD5(username:realm:password)):nonce:hex(MD5(method:uri)))
// in lower-case hex.
//
// Returns 1 when the header passes, 0 otherwise (none included). Pure: any
// thread may call it.
int digest_auth_check(const char *realm, const char *password, const char *nonce,
                      const char *method, const char *uri, const char *authorization);
