#pragma once

#include <QObject>
#include <QString>

// The control channel of the receiver's camera (TCP 8600), as far as the
// main window names it today: it keeps the requests it is given and opens
// no connection yet. Setters on the GUI thread.
class CamereProMonitor : public QObject
{
    Q_OBJECT
public:
    explicit CamereProMonitor(QString receiverAddress, QObject *parent = nullptr);

    void setCameraStart(bool request, bool on);
    void setCameraRestart(bool request, bool on);
    void setCrossCameraStart(bool request, bool on);
    void setCrossCameraRestart(bool request, bool on);
    void startThread();
    void stopThread();

    QString receiverAddress() const { return m_address; }

signals:
    void report_disconnect_signal();
    void report_camera_support_signal(bool available);
    void report_camera_exit_signal();

private:
    QString m_address;
    bool m_startRequest = false;
    bool m_startOn = false;
    bool m_restartRequest = false;
    bool m_restartOn = false;
};
