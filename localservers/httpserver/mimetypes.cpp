/*
 * Picks a Content-Type by the end of a path. Pairs from the option text are tried first, from left
 * to right, and the first match wins, so they can override the built-in table that follows.
 */
#include "localservers/httpserver/mimetypes.h"

#include "core/asciitext.h"

namespace
{

struct MimeRow {
    const char *extension;
    const char *type;
};

// The receiver relies on these answers; modern formats (".pptx", ".mp4") are
// not here and go out as "text/plain".
const MimeRow kMimeTypes[] = {
    {".html", "text/html"},
    {".htm", "text/html"},
    {".shtm", "text/html"},
    {".shtml", "text/html"},
    {".css", "text/css"},
    {".js", "application/x-javascript"},
    {".ico", "image/x-icon"},
    {".gif", "image/gif"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".torrent", "application/x-bittorrent"},
    {".wav", "audio/x-wav"},
    {".mp3", "audio/x-mp3"},
    {".mid", "audio/mid"},
    {".m3u", "audio/x-mpegurl"},
    {".ram", "audio/x-pn-realaudio"},
    {".ra", "audio/x-pn-realaudio"},
    {".doc", "application/msword"},
    {".exe", "application/octet-stream"},
    {".zip", "application/x-zip-compressed"},
    {".xls", "application/excel"},
    {".tgz", "application/x-tar-gz"},
    {".tar", "application/x-tar"},
    {".gz", "application/x-gunzip"},
    {".arj", "application/x-arj-compressed"},
    {".rar", "application/x-arj-compressed"},
    {".rtf", "application/rtf"},
    {".pdf", "application/pdf"},
    {".swf", "application/x-shockwave-flash"},
    {".mpg", "video/mpeg"},
    {".mpeg", "video/mpeg"},
    {".asf", "video/x-ms-asf"},
    {".avi", "video/x-msvideo"},
    {".bmp", "image/bmp"},
};

// Extensions carry their own dot, so "a.tar.gz" matches ".gz" but not ".tar", and a path that is
// just ".gz" does not match it.
bool endsWith(const std::string &path, const std::string &extension)
{
    return path.size() > extension.size() && AsciiText::endsWithIgnoringCase(path, extension);
}

} // namespace

std::string contentTypeForPath(const std::string &path, const std::string &extraTypes)
{
    size_t start = 0;
    while (start < extraTypes.size()) {
        size_t end = extraTypes.find(',', start);
        if (end == std::string::npos) {
            end = extraTypes.size();
        }
        // For ".md=text/markdown,.log=a/b" the first comma is at 17, so the entry is
        // ".md=text/markdown" and the next one starts at 18. Blanks are not trimmed: a space after
        // the comma becomes part of the next extension.
        const std::string entry = extraTypes.substr(start, end - start);
        const size_t equals = entry.find('=');
        // An entry without "=" is skipped. The extension is used as written: "md=..." without a
        // dot would also match "cmd".
        if (equals != std::string::npos && endsWith(path, entry.substr(0, equals))) {
            return entry.substr(equals + 1);
        }
        start = end + 1;
    }
    for (const MimeRow &row : kMimeTypes) {
        if (endsWith(path, row.extension)) {
            return row.type;
        }
    }
    return "text/plain";
}
