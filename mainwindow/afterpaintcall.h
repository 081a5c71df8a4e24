#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs a call once, just after a widget's next paint has been delivered (and
// with it the window's flush to the display). Work that keeps the display
// server busy, such as reading the whole screen, then waits behind the
// window's own picture instead of holding it up.
//
// Thread: the window's thread. The call is dropped when the widget or the
// context goes first. A widget that is not painted within latestMs (hidden,
// or with nothing to repaint) has the call run then.
class AfterPaintCall : public QObject
{
    Q_OBJECT
public:
    // Made as the widget's child; it deletes itself once it has run.
    static AfterPaintCall *arm(QWidget *widget, QObject *context, int latestMs,
                               std::function<void()> call);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AfterPaintCall(QWidget *widget, QObject *context, int latestMs, std::function<void()> call);
    void fire();

    QPointer<QObject> m_context;
    std::function<void()> m_call;
    QTimer m_latest;
    bool m_fired = false;
};
