#pragma once

#include <QString>

class QUrl;

// Whether a configured or received address is one the client may post to or
// fetch from: a well-formed absolute URL with a host whose scheme is "http"
// or "https" (letter case ignored, as URLs read). Anything else (empty text,
// "ftp:", "file:", a bare host name) is refused.
namespace HttpUrl
{
bool isHttpUrl(const QString &text);
// The same, but only "https": an address whose peer must prove itself.
bool isHttpsUrl(const QString &text);
bool isHttpsUrl(const QUrl &url);
} // namespace HttpUrl
