#pragma once

#include <QString>

// Where the update check asks and with which key. Both are settings.ini
// values, empty by default (no check is made until an address is set); each
// call reads the file afresh; any thread may call them. The key is a secret
// of the product: callers never log it.
namespace UpdateSettings
{
// "update_endpoint": the update server's full address, e.g.
// "https://updates.example/app_update.php"; the updater sends nothing to an
// address that is not https.
QString updateEndpoint();
// "update_app_key": the key the server knows the product by.
QString updateAppKey();
} // namespace UpdateSettings
