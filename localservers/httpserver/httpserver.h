#pragma once

#include <optional>
#include <string>

// The embedded HTTP file server from which a receiver fetches the file that
// the user opened on it. A plain C-style interface: one context, a table of
// named options, integer results.
//
// Threads: the functions below may be called from any thread (the main window
// calls them on the GUI thread). The server runs one listener thread and up to
// "max_threads" worker threads of its own; each worker serves one request per
// connection.
//
// Diagnostics go to the error destination (standard error unless the option
// "error_log" names a file), one line each:
//   "[0001700000000] [error] [client 0.0.0.0] mg_set_option: No such option: [x]"
struct mg_context;

// Creates a context with every option at its default (the web root is the
// executable's folder) and starts its listener thread. The server listens
// nowhere until "ports" is set. Null when the context cannot be made.
mg_context *mg_start();

// Sets an option by its exact name. 1 accepted, 0 refused (for "ports": an
// entry could not be bound, and the server then has no listener), -1 unknown
// name. The value is stored even when it is refused.
int mg_set_option(mg_context *ctx, const char *name, const char *value);

// The option's current text; nullopt for an unknown name or an unset option.
std::optional<std::string> mg_get_option(mg_context *ctx, const char *name);

// Names the one file (or folder) that requests may reach: the text is copied
// and made canonical at once, so a request is served only when its path leads
// to that same file now. Null or empty shares nothing.
void mg_set_shared_path(const char *path);

// How long a connection may take to send its request head (10 s); a
// connection that has not sent it by then is closed without a reply. Tests
// shorten or lengthen it; the client never changes it.
void mg_set_request_head_time(mg_context *ctx, int milliseconds);

// Stops the server: closes the listeners, lets the workers end and joins every
// thread, then frees the context. Connections still open are cut.
void mg_stop(mg_context *ctx);
