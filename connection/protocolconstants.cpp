/*
 * Looks the account word up through SettingsFiles on every call, passing the built-in word as the
 * default.
 */
#include "connection/protocolconstants.h"

#include "core/settingsfiles.h"

namespace ProtocolConstants
{

QString authAccountWord()
{
    return SettingsFiles::readSetting(QStringLiteral("auth_account_word"),
                                      QString::fromLatin1(kDefaultAuthAccountWord))
        .toString();
}

} // namespace ProtocolConstants
