/*
 * Answers requests whose path is a folder. A URI without a closing slash is redirected first,
 * because the links of a listing are built by appending names to the URI. Then the configured
 * index names are tried in order, and a hit is handed back to the caller through its path and
 * facts. Otherwise the folder is listed if the option allows it, or refused with 403. A listing is
 * collected and sorted in memory and sent as one page, with the sort order taken from the query.
 */
#include "localservers/httpserver/httpfolder.h"

#include "core/asciitext.h"
#include "localservers/httpserver/httpconnection.h"
#include "localservers/httpserver/httpdate.h"
#include "localservers/httpserver/httplog.h"
#include "localservers/httpserver/httppath.h"
#include "localservers/httpserver/httpresponse.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace
{

// Lets unique_ptr close the folder on each return path of send_directory; it is not called for a
// null pointer.
struct DirCloser {
    void operator()(DIR *dir) const { closedir(dir); }
};

struct ListingEntry {
    std::string name;
    FileFacts facts;
};

// An unset option reaches this as empty text and so counts as no.
bool isListingEnabled(const std::string &value)
{
    for (const char *yes : {"1", "yes", "true", "ja"}) {
        if (AsciiText::equalsIgnoringCase(value, yes)) {
            return true;
        }
    }
    return false;
}

std::string oneDecimal(double value)
{
    // Not printf: the process locale may write a decimal comma.
    char text[32];
    // to_chars writes no ending zero, so the text is cut at result.ptr. The largest 64-bit size
    // shown in G has eleven digits before the point, so 32 bytes are enough.
    const auto result =
        std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, 1);
    return std::string(text, result.ptr);
}

// Units change at powers of 1024 and the value is rounded afterwards: 1536 gives "1.5k", while
// 1048575 is still below the M limit and gives "1024.0k".
std::string sizeText(const FileFacts &facts)
{
    if (facts.is_directory) {
        return "[DIRECTORY]";
    }
    const double size = static_cast<double>(facts.size);
    if (facts.size < 1024) {
        return std::to_string(facts.size);
    }
    if (facts.size < 1048576) {
        return oneDecimal(size / 1024.0) + "k";
    }
    if (facts.size < 1073741824) {
        return oneDecimal(size / 1048576.0) + "M";
    }
    return oneDecimal(size / 1073741824.0) + "G";
}

// Folders first; then by the query's first letter: "n" name, "s" size, "d"
// last write (by name without a query); "d" as the second letter reverses.
void sortEntries(std::vector<ListingEntry> *entries, const std::optional<std::string> &query)
{
    // A first letter other than "s" or "d" leaves the order at 0 below, so it sorts by name.
    const char key = query && !query->empty() ? (*query)[0] : 'n';
    const bool descending = query && query->size() > 1 && (*query)[1] == 'd';
    std::stable_sort(
        entries->begin(), entries->end(),
        [key, descending](const ListingEntry &a, const ListingEntry &b) {
            // Decided before the direction is applied, so a reversed listing still has its folders
            // on top.
            if (a.facts.is_directory != b.facts.is_directory) {
                return a.facts.is_directory;
            }
            int order = 0;
            if (key == 's') {
                order = a.facts.size < b.facts.size ? -1 : a.facts.size > b.facts.size ? 1 : 0;
            } else if (key == 'd') {
                order = a.facts.modified < b.facts.modified   ? -1
                        : a.facts.modified > b.facts.modified ? 1
                                                              : 0;
            }
            // Equal sizes or times fall back to the name, which gives a fixed order whatever order
            // readdir returned.
            if (order == 0) {
                order = a.name.compare(b.name);
            }
            // Both directions compare strictly, since std::stable_sort needs false for equal
            // elements; negating the ascending result would break that.
            return descending ? order > 0 : order < 0;
        });
}

void send_directory(mg_connection *conn, const std::string &path)
{
    // Opened before anything is sent, so a failure can still be answered with a 500 status.
    std::unique_ptr<DIR, DirCloser> dir(opendir(path.c_str()));
    if (!dir) {
        send_http_error(conn, 500, "Cannot open directory", "", "Error: opendir(%s): %s",
                        path.c_str(), strerror(errno));
        return;
    }
    // No length is announced: the page ends where the connection closes.
    const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n"
                             "Content-Type: text/html; charset=utf-8\r\n\r\n";
    conn->status_code = 200;
    if (!conn_write(conn, head)) {
        return;
    }
    // Each column link asks for the opposite of the current direction. With the query "nd" the
    // links end in "a", which is not "d" and so sorts ascending; otherwise they end in "d".
    const char sortLetter =
        conn->query && conn->query->size() > 1 && (*conn->query)[1] == 'd' ? 'a' : 'd';

    std::vector<ListingEntry> entries;
    try {
        while (const dirent *entry = readdir(dir.get())) {
            const std::string name = entry->d_name;
            // The page adds its own parent link, and the password file's name stays out of the
            // listing.
            if (name == "." || name == ".." || name == ".htpasswd") {
                continue;
            }
            ListingEntry listed{name, FileFacts()};
            // The result is not checked, so a name whose facts cannot be read is listed all the
            // same.
            read_file_facts(path + "/" + name, &listed.facts);
            entries.push_back(std::move(listed));
        }
    } catch (const std::bad_alloc &) {
        send_http_error(conn, 500, "Cannot open directory", "", "%s",
                        "Error: cannot allocate memory");
        return;
    }

    // Names are the folder's own bytes: escaped for the page, encoded for
    // the links, so no name can add markup or point elsewhere.
    const std::string title = htmlEscape(conn->uri);
    // The URI ends in "/" here, as handle_directory_request redirects the others, so names and
    // ".." can be appended directly.
    const std::string base = percentEncodePath(conn->uri);
    std::string page = "<html><head><title>Index of " + title +
                       "</title><style>th {text-align: left;}</style></head><body><h1>Index of " +
                       title + "</h1><pre><table cellpadding=\"0\"><tr><th><a href=\"?n" +
                       sortLetter + "\">Name</a></th><th><a href=\"?d" + sortLetter +
                       "\">Modified</a></th><th><a href=\"?s" + sortLetter +
                       "\">Size</a></th></tr><tr><td colspan=\"3\"><hr></td></tr>";
    page += "<tr><td><a href=\"" + base +
            "..\">Parent directory</a></td><td>&nbsp;-</td><td>&nbsp;&nbsp;-</td></tr>\n";

    sortEntries(&entries, conn->query);
    for (const ListingEntry &entry : entries) {
        page += "<tr><td><a href=\"" + base + percentEncodePath(entry.name) + "\">" +
                htmlEscape(entry.name) + (entry.facts.is_directory ? "/" : "") +
                "</a></td><td>&nbsp;" + formatListingDate(entry.facts.modified) +
                "</td><td>&nbsp;&nbsp;" + sizeText(entry.facts) + "</td></tr>\n";
    }
    page += "</table></body></html>";
    // Only the page is added to the count here, not the head.
    if (conn_write(conn, page)) {
        conn->num_bytes_sent += page.size();
    }
}

} // namespace

bool handle_directory_request(mg_connection *conn, std::string *path, FileFacts *facts)
{
    // Without the slash a browser would resolve a relative link "a.html" on /docs to /a.html
    // instead of /docs/a.html.
    if (conn->uri.empty() || conn->uri.back() != '/') {
        // The location is encoded like a listing link, so a folder name can
        // never add a header line.
        conn->status_code = 301;
        conn_write(conn, "HTTP/1.1 301 Moved Permanently\r\nLocation: " +
                             percentEncodePath(conn->uri) + "/\r\n\r\n");
        return false;
    }

    std::string folder = *path;
    // Drops closing slashes so that joining a name adds just one; the root "/" keeps its own.
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    const std::string indexFiles = option_value(conn->ctx, OPT_INDEX_FILES).value_or(std::string());
    size_t start = 0;
    // Takes one name per round: for "index.html,index.htm" the first ends at 10 and the next
    // starts at 11. Blanks are not trimmed and become part of the name.
    while (start < indexFiles.size()) {
        size_t end = indexFiles.find(',', start);
        if (end == std::string::npos) {
            end = indexFiles.size();
        }
        const std::string candidate = folder + "/" + indexFiles.substr(start, end - start);
        start = end + 1;
        FileFacts candidateFacts;
        // An empty item, as in "a,,b", leaves a candidate ending in "/" and is skipped. PATH_MAX
        // includes the ending zero, hence the strict comparison. The caller's path and facts
        // change only on a hit.
        if (candidate.size() < PATH_MAX && candidate.back() != '/' &&
            read_file_facts(candidate, &candidateFacts)) {
            *path = candidate;
            *facts = candidateFacts;
            return true;
        }
    }

    if (isListingEnabled(option_value(conn->ctx, OPT_DIR_LIST).value_or(std::string()))) {
        send_directory(conn, folder);
    } else {
        send_http_error(conn, 403, "Directory Listing Denied", "", "%s",
                        "Directory listing denied");
    }
    return false;
}
