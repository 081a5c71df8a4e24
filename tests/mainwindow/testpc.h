#pragma once

// The PC every whole-window test starts from: no settings files but a client
// name (so the rename dialog stays away unless a test wants it), a
// 1920x1080 screen, a connection coordinator with no failed attempts and
// one wired adapter. tearDownTestPc() takes it all back.

#include "connection/connectserverhelper.h"
#include "core/screenmetrics.h"
#include "core/settingsfiles.h"
#include "platform/hardinfomanager.h"
#include "tests/mainwindow/settingsfixture.h"
#include "tests/mainwindow/testnetwork.h"

inline void setUpTestPc()
{
    removeSettingsFiles();
    SettingsFiles::writeKivrun(QStringLiteral("client_name"), QStringLiteral("Desk"));
    ScreenMetrics::setOverride(QRect(0, 0, 1920, 1080));
    ConnectServerHelper::instance()->resetConnectFailedCount();
    useWiredTestAdapter();
}

inline void tearDownTestPc()
{
    ScreenMetrics::clearOverride();
    ConnectServerHelper::instance()->resetConnectFailedCount();
    HardInfoManager::resetAdapterTableSource();
    HardInfoManager::resetBearerSource();
    removeSettingsFiles();
}
