#pragma once

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

class QTimer;

// Asks whether to accept a file that a receiver offers. The owner calls
// showMessage() for each offer, shows the dialog modal without blocking and,
// when it finishes with result 1, reads savePath(). An offer not taken up
// within 10 seconds ends with 10. Save opens the save-as question without
// blocking either; an offer that ends while it is open (a new offer, the
// owner's close) closes it, and its late answer counts for nothing.
// GUI thread only.
class DialogSaveFile : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kTimedOut = 10;
    static constexpr int kOfferMs = 10000;

    // The save-as question, opened over `over` without blocking: caption,
    // proposed path and filter in; `answer` is called once with the chosen
    // path (empty when the user cancels), now or later. Returns the window
    // it opened, which the dialog closes when its offer ends first (none:
    // nullptr).
    using Answer = std::function<void(const QString &path)>;
    using SaveFileChooser =
        std::function<QWidget *(QWidget *over, const QString &caption, const QString &path,
                                const QString &filter, Answer answer)>;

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
    // Where the save-as question opens: the download folder, or the home
    // folder when there is none.
    static QString proposedFolder();

    // Ends the offer: the save-as question still open goes with it.
    void done(int result) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private slots:
    void on_btn_cancel_clicked();
    void on_btn_save_clicked();
    void checkTimeout();

private:
    void pathChosen(const QString &path);

    struct Form;
    std::unique_ptr<Form> m_form;
    QString m_fileName;
    QString m_savePath;
    QTimer *m_offerTimer = nullptr;
    uint32_t m_offerTick = 0;
    SaveFileChooser m_chooser;
    // Counts offers and their ends: an answer of the save-as question
    // belongs to the offer it was opened for.
    quint64 m_offerSerial = 0;
    QPointer<QWidget> m_chooserWindow;
};
