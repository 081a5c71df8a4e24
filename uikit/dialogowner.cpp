/*
 * Reacts to show and stacking events of the owner and its dialogs through one event filter, which
 * only records what happened and schedules a pass. The pass, bringUp, runs from the event loop: it
 * shows the dialogs that waited for the owner, raises the visible ones in order and activates at
 * most one. Dialogs are held by guarded pointers, and each pass drops those that have been
 * destroyed.
 */
#include "uikit/dialogowner.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

// The owner must not be null. As its parent it deletes this object, so a plain pointer to it is
// enough.
DialogOwner::DialogOwner(QWidget *owner) : QObject(owner), m_owner(owner)
{
    m_owner->installEventFilter(this);
}

void DialogOwner::adopt(QWidget *dialog)
{
    if (!dialog || m_dialogs.contains(dialog)) {
        return;
    }
    const Qt::WindowType type = dialog->windowType();
    if (type == Qt::Widget || type == Qt::Window) {
        const bool visible = dialog->isVisible();
        // Changing the flags hides a visible dialog, hence the show below. Other types, such as
        // Qt::Tool, are left alone.
        dialog->setWindowFlags((dialog->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
        if (visible) {
            dialog->show();
        }
    }
    m_dialogs.append(dialog);
    dialog->installEventFilter(this);
}

void DialogOwner::showOver(QWidget *dialog)
{
    adopt(dialog);
    if (!ownerShown()) {
        if (!m_waiting.contains(dialog)) {
            m_waiting.append(dialog);
        }
        return;
    }
    dialog->show();
}

bool DialogOwner::isWaiting(const QWidget *dialog) const
{
    for (const QPointer<QWidget> &waiting : m_waiting) {
        if (waiting == dialog) {
            return true;
        }
    }
    return false;
}

bool DialogOwner::ownerShown() const
{
    // The native window must exist too, since attachToOwner has nothing to name as transient
    // parent without it.
    return m_owner->isVisible() && m_owner->windowHandle();
}

bool DialogOwner::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_owner) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::ZOrderChange:
        case QEvent::WindowActivate:
        case QEvent::WindowStateChange:
            scheduleBringUp();
            break;
        default:
            break;
        }
        return false;
    }
    auto *dialog = qobject_cast<QWidget *>(watched);
    if (dialog && event->type() == QEvent::Show &&
        !dialog->testAttribute(Qt::WA_DontShowOnScreen)) {
        // The show event comes before the window is mapped: the owner is
        // named now so that it is on the window when it maps.
        attachToOwner(dialog);
        m_waiting.removeAll(dialog);
        // Moves the dialog to the end, which bringUp raises last: with A and B adopted, showing A
        // gives B, A and leaves A on top.
        m_dialogs.removeAll(dialog);
        m_dialogs.append(dialog);
        if (!dialog->testAttribute(Qt::WA_ShowWithoutActivating)) {
            m_activate = dialog;
        }
        scheduleBringUp();
    }
    return false;
}

void DialogOwner::attachToOwner(QWidget *dialog)
{
    QWindow *ownerWindow = m_owner->windowHandle();
    QWindow *dialogWindow = dialog->windowHandle();
    if (ownerWindow && dialogWindow && dialogWindow->transientParent() != ownerWindow) {
        dialogWindow->setTransientParent(ownerWindow);
    }
}

void DialogOwner::scheduleBringUp()
{
    if (m_scheduled) {
        return;
    }
    m_scheduled = true;
    // Later, from the event loop: after the owner's own map or raise, which
    // may still follow in the code that showed it.
    QTimer::singleShot(0, this, [this] { bringUp(); });
}

void DialogOwner::bringUp()
{
    // Cleared first, so that events caused by this pass can schedule another.
    m_scheduled = false;
    m_dialogs.removeAll(nullptr);
    m_waiting.removeAll(nullptr);
    if (!ownerShown()) {
        return;
    }
    // Works on a copy, because each show runs the event filter, which removes the dialog from
    // m_waiting during the loop.
    const QVector<QPointer<QWidget>> waiting = m_waiting;
    m_waiting.clear();
    for (const QPointer<QWidget> &dialog : waiting) {
        dialog->show(); // its show event brings it up in the next pass
    }

    QWidget *modal = nullptr;
    for (const QPointer<QWidget> &dialog : m_dialogs) {
        if (!dialog->isVisible()) {
            continue;
        }
        dialog->raise();
        if (dialog->isModal()) {
            modal = dialog;
        }
    }
    QWidget *keyboard = m_activate;
    m_activate = nullptr;
    // The modal dialog shown last takes the keyboard from a dialog that is not modal, or when none
    // asked for it, since modality blocks input to the others. A modal dialog that asked keeps it.
    if (modal && modal != keyboard && (!keyboard || !keyboard->isModal())) {
        keyboard = modal;
    }
    if (keyboard && keyboard->isVisible()) {
        keyboard->activateWindow();
    }
}
