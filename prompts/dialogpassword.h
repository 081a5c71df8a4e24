#pragma once

#include <QDialog>
#include <QList>
#include <QMutex>
#include <QString>

#include <memory>

class QThread;
struct DialogPasswordForm;

// PasswordCheckStatus, carried by SignalNotifyStatus.
enum PasswordCheckStatus : int {
    PasswordChecking = 0,
    PasswordAccepted = 1,
    PasswordRefused = -1, // wrong entry, no reply, or receiver unreachable
};

// The modal prompt for the password (or connection code) of a receiver that
// asks for one, opened without blocking: its answer comes with
// deviceAnswered. An entry is checked with one CHECKPASSWORD exchange on the
// receiver's text channel (TCP 8121) on a worker thread of its own; every
// refusal counts towards the connection coordinator's failed-attempt limit,
// and at five the prompt closes as rejected. The same dialog shows the notice
// after a connection by typed address failed (showRetryPage).
//
// Lives on the GUI thread. A status that arrives after its prompt was closed
// or replaced is ignored, so a late check cannot accept or refuse a later
// prompt.
class DialogPassword : public QDialog
{
    Q_OBJECT
public:
    explicit DialogPassword(QWidget *parent = nullptr);
    ~DialogPassword() override;

    // Prepares the input page and shows the dialog modal, without waiting
    // for it; deviceAnswered tells, once, how this prompt ended. False at
    // once (and no signal) when the dialog is shown already.
    bool openForDevice(QString ip, QString name, QString storedPassword, bool autoSubmit);
    QString acceptedPassword() const { return m_acceptedPassword; }
    // Shows the dialog, not blocking, on the retry page.
    void showRetryPage();

signals:
    void SignalNotifyStatus(int status);
    // The prompt of openForDevice ended, however it was left: accepted when
    // the receiver accepted an entry (acceptedPassword() holds it).
    void deviceAnswered(bool accepted);

private slots:
    void on_btn_cancel_2_clicked();
    void on_btn_cancel_clicked();
    void on_btn_ok_clicked();
    void doWork();
    void changeLayoutStatus(int status);
    void on_btn_retry_clicked();
    void on_btn_reinput_clicked();
    void textChangedEvent(QString text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct PendingCheck {
        quint64 id = 0;
        QString ip;
        QString password;
    };
    void resetInputPage();
    // The input page shown with its field focused, then emptied.
    void focusEmptyField();
    // The retry page, its button focused.
    void showRetry();
    // The empty-input notice, shown or not, and the field's description with it.
    void showEmptyInput(bool shown);
    void applySizeRule();
    void deliverStatus(quint64 checkId, int status, const QString &password);

    std::unique_ptr<DialogPasswordForm> m_form;
    // The checks still running; waited for on destruction, since each runs
    // doWork() on this object.
    QList<QThread *> m_workers;
    QString m_password;
    QString m_acceptedPassword;
    QString m_ip;
    bool m_retryMode = false;
    bool m_autoSubmitted = false;
    // A prompt of openForDevice is shown and owes its answer.
    bool m_devicePrompt = false;

    // The prompt a check belongs to: bumped whenever a prompt ends or begins.
    quint64 m_promptGeneration = 0;
    quint64 m_checkPrompt = 0;
    QMutex m_pendingMutex;
    QList<PendingCheck> m_pending;
};
