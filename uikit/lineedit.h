#pragma once

#include <QLineEdit>

// A centred text field that only the keyboard edits: it stays read-only
// (no pasting by mouse, no context-menu edits) and becomes writable for the
// length of each key press.
class LineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit LineEdit(QWidget *parent = nullptr);

signals:
    // Before a Backspace press is applied.
    void keyBackSpace();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
