/*
 * Looks for the virtual monitor in the display topology; the first monitor whose name matches
 * decides both flags, and later ones are not looked at.
 */
#include "capture/displayhandler.h"

#include "capture/vmonitorlog.h"
#include "platform/displaytopology.h"

bool DisplayHandler::Init()
{
    // A failed query leaves both false, not an earlier result.
    m_present = false;
    m_active = false;
    QList<DisplayMonitor> monitors;
    if (!DisplayTopology::instance()->query(&monitors)) {
        vMonitorLog("TRKTEST:GetDisplayConfigBufferSizes failed\n");
        return false;
    }
    for (const DisplayMonitor &monitor : monitors) {
        const QString name = monitor.monitorName.left(128);
        if (name.compare(QLatin1String("VIZURUZ"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("Ovela"), Qt::CaseInsensitive) == 0) {
            m_present = true;
            m_active = monitor.active;
            break;
        }
    }
    return true;
}
