#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

// Keeps every top-level window of this application that the client has
// hidden withdrawn on the X server. A window shown and hidden again within
// moments (a wait that ended at once) reaches a busy window manager as a
// map request after its withdrawal, and some managers (xfwm4) map it then,
// invisible and, for a modal dialog, taking the keyboard whenever its parent
// is activated. When the server reports such a window mapped, it is
// withdrawn again as ICCCM asks (unmapped, and the manager told). Installed
// on the application's event stream while it lives; without X it does
// nothing. GUI thread.
class HiddenWindowGuard : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit HiddenWindowGuard(QObject *parent = nullptr);
    ~HiddenWindowGuard() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;

    // How many maps of hidden windows were taken back so far.
    int withdrawals() const { return m_withdrawals; }

private:
    int m_withdrawals = 0;
};
