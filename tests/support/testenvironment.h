#pragma once

#include <QString>

// Every test process runs in a private home: HOME, the XDG folders, TMPDIR and
// XDG_RUNTIME_DIR point into one fresh temporary folder, set up before Qt
// starts (the client writes settings files as a side effect of many calls).
// The session bus is switched off (DBUS_SESSION_BUS_ADDRESS=disabled:): a
// test that needs a bus starts a private one (DaemonProcess).
namespace TestEnvironment
{
// Creates the private folder and points the environment at it. Idempotent.
void setUpPrivateHome();
// The private folder's path (empty before setUpPrivateHome()).
QString privateRoot();
// Removes the private folder (at exit of the test process).
void tearDownPrivateHome();
} // namespace TestEnvironment
