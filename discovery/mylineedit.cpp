/*
 * A line edit that reports focus changes before the base class acts on them and two kinds of key
 * press after it. A slot of keyPressSignal therefore finds the text already edited.
 */
#include "discovery/mylineedit.h"

#include <QKeyEvent>

MyLineEdit::MyLineEdit(QWidget *parent) : QLineEdit(parent) {}

void MyLineEdit::focusInEvent(QFocusEvent *event)
{
    emit focusChangeSignal(true);
    QLineEdit::focusInEvent(event);
}

void MyLineEdit::focusOutEvent(QFocusEvent *event)
{
    emit focusChangeSignal(false);
    QLineEdit::focusOutEvent(event);
}

void MyLineEdit::keyPressEvent(QKeyEvent *event)
{
    QLineEdit::keyPressEvent(event);
    // The keys themselves are never written anywhere: they spell an
    // address or a PIN.
    if (!isVisible()) {
        // Tested after the base handler, so a returnPressed slot that hides the field also keeps
        // the key code from being sent.
        return;
    }
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        emit keyPressSignal(kKeyCodeDelete);
        break;
    case Qt::Key_Return:
        emit keyPressSignal(kKeyCodeEnter);
        break;
    default:
        break;
    }
}
