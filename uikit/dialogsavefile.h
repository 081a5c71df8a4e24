#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>

class QTimer;

// Asks whether to accept a file that a receiver offers. The owner calls
// showMessage() for each offer, runs the dialog modally and, on result 1,
// reads savePath(). An offer not taken up within 10 seconds ends with 10.
// GUI thread only.
class DialogSaveFile : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kTimedOut = 10;
    static constexpr int kOfferMs = 10000;

    // The save-as question: caption, proposed path and filter in, the chosen
    // path out (empty when the user cancels).
    using SaveFileChooser =
        std::function<QString(const QString &caption, const QString &path, const QString &filter)>;

    explicit DialogSaveFile(QWidget *parent = nullptr);
    ~DialogSaveFile() override;

    // Starts a new offer; one still shown ends with 0 first.
    void showMessage(const QString &server, const QString &fileName);
    QString savePath() const;

    // Replaces the toolkit's save-file dialog (which asks before it
    // overwrites a file); an empty chooser puts it back.
    void setSaveFileChooser(SaveFileChooser chooser);

    // The name proposed for an offered one: its last path component, empty
    // for "." and "..", so the proposal stays inside the download folder;
    // control characters (a line feed) as blanks and blanks around it
    // trimmed, so a person sees what is proposed (a name of blanks is none).
    static QString proposedName(const QString &offered);

protected:
    void paintEvent(QPaintEvent *event) override;

private slots:
    void on_btn_cancel_clicked();
    void on_btn_save_clicked();
    void checkTimeout();

private:
    struct Form;
    std::unique_ptr<Form> m_form;
    QString m_fileName;
    QString m_savePath;
    QTimer *m_offerTimer = nullptr;
    uint32_t m_offerTick = 0;
    SaveFileChooser m_chooser;
};
