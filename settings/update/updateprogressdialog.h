#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QAbstractButton;
class QDialogButtonBox;
class QLabel;
class QProgressBar;

// The installer's download and check: a state text, a progress bar and
// Cancel, which ends the client (exit code 0). Shown by the first download
// start, it stays until the client ends: Escape and the window manager's
// close act as Cancel, since the main window is hidden meanwhile and a
// client without a window on screen would run on unseen. GUI thread only.
class UpdateProgressDialog : public QDialog
{
    Q_OBJECT
public:
    explicit UpdateProgressDialog(QWidget *parent = nullptr);

    void setQuit(std::function<void(int)> quit) { m_quit = std::move(quit); }
    QLabel *label() const { return m_label; }
    QProgressBar *progressBar() const { return m_progressBar; }
    QDialogButtonBox *buttonBox() const { return m_buttonBox; }

    // "1,023 Bytes", "1.50 KB", "1.53 MB", "1,024.00 GB" in the default
    // locale's grouping and decimal separator; each step divides the
    // truncated value of the step before; gigabytes are the last unit.
    static QString formatSize(qint64 bytes);

public slots:
    void EventDownloadStart();
    void EventDownloadProgress(qint64 received, qint64 total);
    void EventCheckingFile();
    void EventCheckingFileFailed();
    void EventDownloadError();
    void EventDownloadFinish(QString path);
    void on_buttonBox_clicked(QAbstractButton *button);
    // Escape: as Cancel.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *m_label;
    QProgressBar *m_progressBar;
    QDialogButtonBox *m_buttonBox;
    std::function<void(int)> m_quit;
};
