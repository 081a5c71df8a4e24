#pragma once

#include <QDialog>

class QKeyEvent;
class Ui_DialogGetShorCut;

// The capture dialog: it shows the key combination the user presses, "Ctrl+",
// "Shift+" and "Alt+" (each when held, in that order) and one letter A to Z,
// or "NONE" for any other key; modifiers alone change nothing. "OK" emits
// signalAccept() only when a key was pressed since the dialog was opened.
// Escape and Enter are keys to capture, not to close. GUI thread.
class DialogGetShorCut : public QDialog
{
    Q_OBJECT
public:
    explicit DialogGetShorCut(QWidget *parent = nullptr);
    ~DialogGetShorCut() override;

    // Clears the captured mark and shows `text`.
    void setCurrentText(const QString &text);
    // The shown combination; the translated "NONE" reads as the literal "NONE".
    QString resultText() const;
    bool isCaptured() const { return m_captured; }

    // The design width a: 294, and 0.15 of the screen's longer side above
    // 1960 pixels.
    static int designWidth(int screenMaxSide);

signals:
    void signalAccept();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private slots:
    void on_btn_cancel_clicked();
    void on_btn_ok_clicked();

private:
    Ui_DialogGetShorCut *ui;
    bool m_captured = false;
};
