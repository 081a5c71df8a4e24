// Start-up checks and maintenance of the main window.

#include "mainwindow/ovelaclientmain.h"

#include "platform/arptable.h"

QString OvelaClientMain::findIpByMac(const QString &mac)
{
    if (ArpTable::normaliseMac(mac).isEmpty()) {
        return QString();
    }
    return ArpTable::read().addressOf(mac);
}
