/*
 * Compares an If-Range value, stripped of outer blanks, as plain text with the file's entity tag
 * or its formatted last write.
 */
#include "localservers/httpserver/httpifrange.h"

#include "localservers/httpserver/httpdate.h"

namespace
{

std::string trimmed(const char *text)
{
    std::string value(text);
    const size_t first = value.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::string();
    }
    const size_t last = value.find_last_not_of(" \t");
    return value.substr(first, last - first + 1);
}

} // namespace

bool ifRangeHolds(const char *value, const std::string &entityTag, time_t modified, time_t now)
{
    if (value == nullptr) {
        return true;
    }
    const std::string validator = trimmed(value);
    // Also guarantees a first character for the test below.
    if (validator.empty()) {
        return false;
    }
    if (validator[0] == '"' || validator.compare(0, 2, "W/") == 0) {
        // A weak tag never matches: a piece must come from the very bytes
        // the peer holds.
        return validator == entityTag;
    }
    // The same moment in another date form fails. With modified at 1000, now must be at least
    // 1001.
    return modified < now && validator == formatHttpDate(modified);
}
