#pragma once

struct mg_context;

// The listener thread's body: waits (a second at most) for connections on
// the listening sockets, accepts one on each ready listener, applies "acl"
// and queues it for the workers. On a stop it closes the listeners, lets every
// worker end, joins them, releases the context's resources and sets the stop
// flag to 2.
void listener_thread(mg_context *ctx);
