#pragma once

#include <string>

// From a request URI to a file path. Pure functions.
//
//   "/%2Fhome%2Fu%2Fa.pdf"  --decode-->  "//home/u/a.pdf"
//                           --tidy---->  "/home/u/a.pdf"
//                           --map----->  root + "/home/u/a.pdf"

// "%" and two hexadecimal digits become that byte; every other byte ("+"
// included) stays.
std::string urlDecode(const std::string &text);

// After each "/" or "\": drops every further "/" and "\" that follows at
// once, then the pairs of dots that follow ("/a/../b" becomes "/a//b").
std::string tidyUri(const std::string &uri);

// The file path of a tidied URI: `root` followed by the URI, or, when an
// entry of `aliases` ("prefix=folder,...") has a key that starts the URI, that
// entry's folder followed by the rest of the URI. Runs of "/" become one.
// False when the path would not fit PATH_MAX (it is never cut).
bool mapUriToPath(const std::string &root, const std::string &aliases, const std::string &uri,
                  std::string *path);

// Every byte but letters, digits, "-", ".", "_", "~" and "/" as "%XX".
std::string percentEncodePath(const std::string &text);

// "&", "<", ">", '"' and "'" as HTML entities.
std::string htmlEscape(const std::string &text);
