#pragma once

#include <ctime>
#include <string>

// Whether a request's If-Range lets its Range apply, against the validators
// the file is sent with: its entity tag (with its quotes, as in the ETag
// header) and its last write. A peer that resumes a download names what it
// holds; when the file changed since, it gets the whole file, never a piece
// of the new file to splice onto the old. Pure.
//
// An entity tag matches by strong comparison: the same quoted text, and
// neither weak ("W/" in front). A date matches only when it is the very
// text of the Last-Modified header the file is sent with, and only when
// that second is over (`now` is later), so that a file written twice
// within it cannot pass for the one the peer holds. Anything else, an
// empty value or one that is neither, does not match. Without an If-Range
// (null) the Range applies.
bool ifRangeHolds(const char *value, const std::string &entityTag, time_t modified, time_t now);
