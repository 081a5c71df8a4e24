#pragma once

#include <QDialog>

#include <memory>

class ShowAfterWait;

// The modal progress dialog with a spinner. The connecting page reads
// "Connectting" and offers Cancel, which hides the dialog and then asks the
// connection coordinator to abandon its attempt; the busy page shows a
// replaceable text and no button. On the connecting page Escape is Cancel.
// GUI thread only.
class DialogLoading : public QDialog
{
    Q_OBJECT
public:
    explicit DialogLoading(QWidget *parent = nullptr);
    ~DialogLoading() override;

    // true: the connecting page; false: the busy page. Shows the dialog,
    // modally unless `modal` is false.
    void showPage(bool connecting, bool modal = true);
    // The same for a wait that has just begun: the dialog shows only once
    // the wait has lasted long enough to be seen (at once when it shows
    // already). Hiding it (rejected, closed) before then shows nothing.
    void showPageAfterWait(bool connecting, bool modal = true);
    // Shown, or due to show once the wait has lasted.
    bool isShownOrDue() const;
    // Hidden also drops a show still due.
    void setVisible(bool visible) override;
    // The busy page's text.
    void setText(QString text);
    // The connecting page's text in place of "Connectting", for another wait
    // that the person may cancel (its Cancel button stays).
    void setCancelPageText(QString text);

public slots:
    // What the Cancel button does (connected by its name): the dialog is
    // rejected and the attempt given up. The log download ends the dialog
    // the same way.
    void on_btn_cancel_request_clicked();

signals:
    void cancelConnectSignal();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Form;
    std::unique_ptr<Form> m_form;
    ShowAfterWait *m_showWait;
};
