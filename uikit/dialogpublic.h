#pragma once

#include <QDialog>

class QLabel;

namespace Ui
{
class DialogPublic;
}

// The client's one small modal dialog for telling the user something or
// asking about casting: an invitation (Deny / Accept), a request waiting for
// the receiver (Cancel) or a plain message (OK). It is never asked for a
// result: callers place it, show a page without blocking and listen to the
// signals, each emitted after the dialog has closed itself. Showing a page
// while it is up replaces what it showed, without a signal for the replaced
// question. The texts are shown as plain text, cut in their middle when too
// long for the card (whole in the label's tool tip). GUI thread only.
class DialogPublic : public QDialog
{
    Q_OBJECT
public:
    explicit DialogPublic(QWidget *parent = nullptr);
    ~DialogPublic() override;

    // The title is shown nowhere (the window has no title bar). A screen
    // reader meets each page as a dialog named by what it says (an
    // invitation by its title) and with the focused button carrying the
    // text as its description, so both are spoken when the dialog comes up.
    void showInvitation(const QString &title, const QString &text);
    void showRequestWaiting(const QString &title, const QString &text);
    void showMessage(const QString &title, const QString &text);

signals:
    void cancelRequestSignal();
    void allowInviteCastSignal();
    void denyInviteCastSignal();

public slots:
    void on_btn_cancel_clicked();
    void on_btn_ok_clicked();
    void on_btn_cancel_request_clicked();
    void on_btn_OK_msg_clicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // The manager's close (its button, Alt+F4) and a window destroyed by
    // another program, which the client turns into a close: a question
    // left that way is answered as its Cancel answers it.
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showPage(int index);
    // The question shown answered as its Cancel does: true when it was one.
    bool answerAsCancel();
    // Names the window, gives `focused` the text as its description and
    // the focus, and shows the dialog in front.
    void present(QWidget *focused, const QString &name, const QString &text);
    void showFitted(QLabel *label, const QString &text);

    Ui::DialogPublic *ui;
};
