#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

// Tells of each X window of this application that the server destroyed
// (another program may destroy any window, as `xdotool windowclose` does;
// the windows that Qt itself ends are told too). Installed on the
// application's event stream while it lives; without X it tells nothing.
// GUI thread.
class WindowDestroyWatch : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit WindowDestroyWatch(QObject *parent = nullptr);
    ~WindowDestroyWatch() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;

signals:
    void windowDestroyed(quintptr windowId);
};
