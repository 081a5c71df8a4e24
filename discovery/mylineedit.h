#pragma once

#include <QLineEdit>

// The line edit of the address entry fields (and the receiver view's hidden
// key catcher). It reports focus changes before its own handling and, while
// visible, two editing keys as the receiver's key codes: 67 for Backspace or
// Delete, 66 for Return (never the keypad's Enter). Return is still left to
// the parent, so the page around the field sees it too.
class MyLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit MyLineEdit(QWidget *parent = nullptr);

    static constexpr int kKeyCodeDelete = 67;
    static constexpr int kKeyCodeEnter = 66;

signals:
    void focusChangeSignal(bool focused);
    void keyPressSignal(int code);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
