#pragma once

#include <QObject>
#include <QPointer>
#include <QVector>

class QWidget;

// Keeps the dialogs of one window over that window. Every adopted dialog is
// a dialog-type window transient for the owner, so that a window manager
// stacks it above the owner and keeps it there. With no window manager
// nothing does that, so the dialog is also raised each time it shows and each
// time the owner is shown, raised or activated, and brought to the keyboard
// when it shows (unless it is shown without activating) or when the owner is
// activated while the dialog is modal. A dialog that is to show before its
// owner has been shown (the first start's rename dialog) waits for the owner
// and then comes up over it.
//
// Owns no dialog: one that is destroyed simply drops out. GUI thread only.
class DialogOwner : public QObject
{
    Q_OBJECT
public:
    explicit DialogOwner(QWidget *owner);

    QWidget *owner() const { return m_owner; }

    // Makes `dialog` one of the owner's (idempotent). A dialog whose window
    // type is a plain widget or window becomes a dialog-type window, its
    // other flags kept: only transient types carry the owner to the server.
    void adopt(QWidget *dialog);
    // Adopts `dialog` and shows it over the owner: at once when the owner
    // shows, otherwise as soon as the owner has been shown.
    void showOver(QWidget *dialog);
    // True while `dialog` waits for the owner to be shown.
    bool isWaiting(const QWidget *dialog) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleBringUp();
    void bringUp();
    void attachToOwner(QWidget *dialog);
    bool ownerShown() const;

    QWidget *m_owner;
    // Adopted dialogs, the one shown last at the end.
    QVector<QPointer<QWidget>> m_dialogs;
    QVector<QPointer<QWidget>> m_waiting;
    // The dialog that showed last and asks for the keyboard.
    QPointer<QWidget> m_activate;
    bool m_scheduled = false;
};
