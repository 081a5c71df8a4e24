#pragma once

#include <cstdint>

struct mg_context;
struct mg_socket;

// The "ports" setter; runs under the option's lock. Closes every listener,
// then opens one per comma-separated entry, "a.b.c.d:port" or a port on every
// local IPv4 address, at most 9. 1 when all are open; 0 otherwise, with no
// listener left open.
int set_ports_option(mg_context *ctx, const char *list);

// Binds and listens (SO_REUSEADDR, backlog 128, non-blocking). False, with
// the reason logged, when the entry cannot be opened.
bool mg_open_listening_port(mg_context *ctx, const char *entry, mg_socket *listener);

// The address filter: "+a.b.c.d/n" allows, "-a.b.c.d/n" refuses; the last
// entry whose network holds `address` (host order) decides, and no match
// refuses. 1 allowed, 0 refused, -1 a malformed list (logged).
int check_acl(mg_context *ctx, const char *list, uint32_t address);
