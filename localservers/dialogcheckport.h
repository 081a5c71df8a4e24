#pragma once

#include <QDialog>
#include <QPointer>
#include <QThread>
#include <QTimer>

class Ui_DialogCheckPort;

// The modal port check of start-up and of the TV mirror, shown when a
// receiver program runs on this PC: it asks the user to close the receiver programs; OK ends them
// (at most one process of each name), asks a receiver service on 127.0.0.1:8121 to stop, and waits,
// retrying every 2000 ms, until the session-control and video ports (51040, 51030) are free. Cancel
// gives up.
//
// Lives on the GUI thread, and so do its probes, which block it while they
// read /proc; OK blocks it while it ends the programs (up to about three
// seconds a program). The stop request runs on a short-lived thread of its
// own, which ends after its one send and deletes itself.
class DialogCheckPort : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kSessionControlPort = 51040;
    static constexpr int kVideoPort = 51030;
    static constexpr quint16 kStopRequestPort = 8121;
    static constexpr int kRetryIntervalMs = 2000;
    static constexpr int kEndProcessWaitMs = 2000;

    explicit DialogCheckPort(QWidget *parent = nullptr);
    ~DialogCheckPort() override;

    // Shows the question page, modal, without waiting for it: the dialog's
    // finished() then carries 1 when the ports became free (accepted), 0 when
    // the user gave up (rejected).
    void openCheck();

    // The last stop-request thread, while it exists.
    QThread *stopRequestThread() const { return m_stopRequestThread; }

private slots:
    void on_btn_cancel_clicked();
    void on_btn_ok_clicked();
    void on_btn_cancel_request_clicked();
    // True when both 51040 and 51030 are usable.
    bool checkPortAvailable();
    void checkPort();
    // Runs on the stop-request thread and touches nothing of the dialog.
    void doSendeStopRunMsg();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applySizeRule();
    void giveUp();

    Ui_DialogCheckPort *ui;
    QTimer m_retryTimer;
    quint32 m_ownProcessId = 0;
    QPointer<QThread> m_stopRequestThread;
};
