#pragma once

#include <QString>

// The per-user folder for sockets and locks: $XDG_RUNTIME_DIR when it is set
// and exists, else "<temp>/kivrun-<uid>" (created owner-only). Tests give each
// run its own XDG_RUNTIME_DIR, so their single-instance gates never meet.
QString userRuntimeDir();
