/*
 * Accepts an address that parses as valid, names a host and has an allowed scheme; text is trimmed
 * and parsed strictly first.
 */
#include "core/httpurl.h"

#include <QUrl>

namespace HttpUrl
{
namespace
{
bool hasScheme(const QUrl &url, bool httpAllowed)
{
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    // QUrl stores the scheme in lower case already.
    const QString scheme = url.scheme();
    return scheme == QLatin1String("https") || (httpAllowed && scheme == QLatin1String("http"));
}
} // namespace

bool isHttpUrl(const QString &text)
{
    return hasScheme(QUrl(text.trimmed(), QUrl::StrictMode), true);
}

bool isHttpsUrl(const QString &text)
{
    return isHttpsUrl(QUrl(text.trimmed(), QUrl::StrictMode));
}

bool isHttpsUrl(const QUrl &url)
{
    return hasScheme(url, false);
}
} // namespace HttpUrl
