/*
 * Turns request URIs into file paths and escapes text for use in links and pages. On the way in, a
 * URI is decoded, then tidied, then joined to the root or to an alias folder; the order matters,
 * since tidyUri must see separators and dots that arrived percent-encoded. The two encoders serve
 * the way out. No state is kept between calls.
 */
#include "localservers/httpserver/httppath.h"

#include <climits>

namespace
{

// Returns -1 for a character that is no hexadecimal digit, so callers must test the sign before
// they combine two digits.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

} // namespace

std::string urlDecode(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A "%" too close to the end, or without two digits after it, is copied as it is. "%2F"
        // becomes 2 * 16 + 15 = 47, which is "/". Decoded output is not decoded again: "%252F"
        // gives "%2F".
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string tidyUri(const std::string &uri)
{
    std::string out;
    out.reserve(uri.size());
    size_t i = 0;
    while (i < uri.size()) {
        const char c = uri[i++];
        out += c;
        if (isSeparator(c)) {
            while (i < uri.size() && isSeparator(uri[i])) {
                ++i;
            }
            // Dots are dropped only in pairs and only right after a separator, so "/a..b" keeps
            // them.
            while (i + 1 < uri.size() && uri[i] == '.' && uri[i + 1] == '.') {
                i += 2;
            }
        }
    }
    return out;
}

// The first alias that matches wins, in list order. With "/docs=/srv/d", the URI "/docs/a" becomes
// "/srv/d" plus "/a"; the root plays no part then.
bool mapUriToPath(const std::string &root, const std::string &aliases, const std::string &uri,
                  std::string *path)
{
    std::string joined = root + uri;
    size_t start = 0;
    while (start < aliases.size()) {
        size_t end = aliases.find(',', start);
        if (end == std::string::npos) {
            end = aliases.size();
        }
        const std::string entry = aliases.substr(start, end - start);
        const size_t equals = entry.find('=');
        if (equals != std::string::npos && equals > 0 &&
            uri.compare(0, equals, entry, 0, equals) == 0) {
            joined = entry.substr(equals + 1) + uri.substr(equals);
            break;
        }
        start = end + 1;
    }

    std::string collapsed;
    collapsed.reserve(joined.size());
    for (const char c : joined) {
        if (c == '/' && !collapsed.empty() && collapsed.back() == '/') {
            continue;
        }
        collapsed += c;
    }
    // A path of exactly PATH_MAX bytes is refused too, because the limit counts the terminating
    // null. On false, *path is left untouched.
    if (collapsed.size() >= PATH_MAX) {
        return false;
    }
    *path = std::move(collapsed);
    return true;
}

std::string percentEncodePath(const std::string &text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Through a signed char, bytes from 0x80 up would be negative and the shift below would
        // give an index outside kHex. A space, 0x20, becomes "%20".
        const unsigned char byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
            byte == '~' || byte == '/') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

// Works in a single pass, so the "&" of an entity just written is not escaped again.
std::string htmlEscape(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}
