#pragma once

#include <QByteArray>
#include <QDialog>

#include <functional>

class QPushButton;
class QTextEdit;

// The prompt that offers a new version: its release notes and the buttons
// Upgrade and Cancel (Ignore exists in the form but is never offered).
// Closing the window ends the client (exit code 0): the main window is hidden
// while the prompt shows. GUI thread only.
class UpdateMessageDialog : public QDialog
{
    Q_OBJECT
public:
    explicit UpdateMessageDialog(QWidget *parent = nullptr);

    // What ends the event loop; QCoreApplication::exit by default.
    void setQuit(std::function<void(int)> quit) { m_quit = std::move(quit); }
    int versionCode() const { return m_versionCode; }
    QTextEdit *content() const { return m_content; }

public slots:
    void Slot_EventNewVersion(QByteArray reply);
    void on_BtnOk_clicked();
    void on_BtnCancel_clicked();
    void on_BtnIgnore_clicked();

signals:
    void EventdownLoadVersion();
    void EventCancel();
    void EventIgnore();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QTextEdit *m_content;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    QPushButton *m_ignore;
    int m_versionCode = 0;
    std::function<void(int)> m_quit;
};
