/*
 * Keeps the latest camera start and restart requests as flag pairs; the cross variants write the
 * same fields as the plain setters, so whichever call comes last wins, and the thread calls do
 * nothing.
 */
#include "receiverview/camerepromonitor.h"

CamereProMonitor::CamereProMonitor(QString receiverAddress, QObject *parent)
    : QObject(parent), m_address(std::move(receiverAddress))
{
}

void CamereProMonitor::setCameraStart(bool request, bool on)
{
    m_startRequest = request;
    m_startOn = on;
}

void CamereProMonitor::setCameraRestart(bool request, bool on)
{
    m_restartRequest = request;
    m_restartOn = on;
}

void CamereProMonitor::setCrossCameraStart(bool request, bool on)
{
    setCameraStart(request, on);
}

void CamereProMonitor::setCrossCameraRestart(bool request, bool on)
{
    setCameraRestart(request, on);
}

void CamereProMonitor::startThread() {}

void CamereProMonitor::stopThread() {}
