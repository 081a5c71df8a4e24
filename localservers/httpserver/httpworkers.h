#pragma once

#include <cstdint>

struct mg_context;

// The listener thread's body: waits (a second at most) for connections on
// the listening sockets, accepts one on each ready listener, applies "acl"
// and queues it for the workers. On a stop it closes the listeners, lets every
// worker end, joins them, releases the context's resources and sets the stop
// flag to 2.
void listener_thread(mg_context *ctx);

// Takes the connection off the pending heads (its head came, or it is done
// with); nothing when it is no longer there. Any thread.
void forget_pending_head(mg_context *ctx, uint64_t serial);
