#pragma once

#include <QDialog>

#include <memory>

class ShowAfterWait;

// The frameless notice that a cast lost its connection and is being
// restarted: "attempt n of 10" and Cancel. It keeps the series' count and
// the reconnecting flag for the main window, and ends the series by itself
// at the eleventh attempt. It shows once the series has lasted long enough
// to be seen: a connection back at once shows nothing. Escape is Cancel.
// GUI thread only.
class DialogReconnect : public QDialog
{
    Q_OBJECT
public:
    explicit DialogReconnect(QWidget *parent = nullptr);
    ~DialogReconnect() override;

    bool isReconnecting() const { return m_reconnecting; }
    // Sets the flag and starts the count again.
    void setReconnecting(bool on);
    // One more attempt: shows its number (the dialog shows after the wait),
    // or past the limit closes the dialog and ends the series.
    void nextAttempt();
    // Shown, or due to show once the wait has lasted.
    bool isShownOrDue() const;
    // Hidden also drops a show still due.
    void setVisible(bool visible) override;
    void closeDialog();

    int attemptCount() const { return m_count; }

signals:
    void reconnectCancelSignal();

private slots:
    void on_btn_cancel_request_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Form;
    std::unique_ptr<Form> m_form;
    ShowAfterWait *m_showWait;
    int m_count = 0;
    bool m_reconnecting = false;
    const int m_limit = 10;
};
