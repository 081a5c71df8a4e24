#pragma once

#include <string>

// The Content-Type of a file path: first the "ext=type" pairs of the
// "mime_types" option, then the built-in table, matched against the end of
// the path without regard to case and only when the path is longer than the
// extension; "text/plain" when nothing matches. Pure.
std::string contentTypeForPath(const std::string &path, const std::string &extraTypes);
