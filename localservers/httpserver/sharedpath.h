#pragma once

#include <string>

// The one file (or folder) that the server may hand out: process-wide, set by
// mg_set_shared_path, read by every worker. Any thread.
//
// The path is made canonical (every symlink resolved) when it is set, and a
// request's path must lead to that same canonical path when it is served, so
// neither "..", nor a sibling whose name contains the shared name, nor a
// symlink put in its place later reaches another file.
class SharedPath
{
public:
    // Replaces the shared path; null or empty shares nothing.
    static void set(const char *path);

    // The text as it was given (empty when nothing is shared).
    static std::string text();

    enum class Match {
        NotShared, // any other path, or nothing shared
        Shared,    // `canonical` holds the path to open
        Gone,      // the shared path itself, which no longer exists
    };
    // Decides whether `mappedPath` names the shared path. Paths holding
    // ".htpasswd" or a NUL byte are never shared.
    static Match match(const std::string &mappedPath, std::string *canonical);

    // True when the canonical `path` lies below the canonical `folder`.
    static bool isInsideFolder(const std::string &folder, const std::string &path);
};
