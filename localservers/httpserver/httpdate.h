#pragma once

#include <ctime>
#include <optional>
#include <string>

// Dates of the HTTP head, always in GMT and with English names whatever the
// process locale. Pure.

// "Sun, 06 Nov 1994 08:49:37 GMT"
std::string formatHttpDate(time_t time);

// An If-Modified-Since value, tried against these forms in order (day, month
// name "Jan".."Dec" in exact case, year, hour, minute, second), read as GMT:
//   "06/Nov/1994 08:49:37", "06 Nov 1994 08:49:37",
//   "Sun, 06 Nov 1994 08:49:37 GMT", "06-Nov-1994 08:49:37"
// A year above 1900 is taken as written, one below 70 as 20xx, others as 19xx.
// nullopt when no form fits or the month is unknown.
std::optional<time_t> parseHttpDate(const char *text);

// "06-Nov-1994 08:49" in local time, for folder listings.
std::string formatListingDate(time_t time);

// "06/Nov/1994:08:49:37 +0100" in local time, for the access log.
std::string formatAccessLogDate(time_t time);
