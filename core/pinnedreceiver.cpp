/*
 * Turns the stored JSON text into a PinnedReceiver: load() fetches the text and hands it to
 * parse(), which keeps no state and answers unusable text with an empty record instead of an
 * error.
 */
#include "core/pinnedreceiver.h"

#include "core/jsontext.h"
#include "core/settingsfiles.h"

#include <QJsonObject>

namespace PinnedReceiverSettings
{

PinnedReceiver parse(const QString &text)
{
    PinnedReceiver pinned;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return pinned;
    }
    const QJsonDocument document = parseJsonDocument(trimmed.toUtf8());
    if (!document.isObject()) {
        return pinned;
    }
    const QJsonObject object = document.object();
    const auto member = [&object](const char *key) {
        return object.value(QLatin1String(key)).toString().trimmed();
    };
    pinned.ip = member("ip");
    // Both spellings of one address compare equal afterwards: "aa-bb-cc-dd-ee-ff" becomes
    // "AA:BB:CC:DD:EE:FF".
    pinned.mac = member("mac").toUpper().replace(QLatin1Char('-'), QLatin1Char(':'));
    pinned.sn = member("sn");
    pinned.name = member("name");
    return pinned;
}

PinnedReceiver load()
{
    return parse(SettingsFiles::readKivrun(QStringLiteral("/other/pinnedAssociation"), QString())
                     .toString());
}

} // namespace PinnedReceiverSettings
