#pragma once

#include <QDialog>

namespace Ui
{
class DialogChangeName;
}

// The rename dialog: the name receivers show for this PC. On OK it stores
// the trimmed name itself (a blank one is refused with the error label) and
// emits signalNameChange before it closes. GUI thread only.
class DialogChangeName : public QDialog
{
    Q_OBJECT
public:
    explicit DialogChangeName(QWidget *parent = nullptr);
    ~DialogChangeName() override;

    // Puts the stored name into the field, focuses it and hides the error.
    void loadName();

signals:
    void signalNameChange();

public slots:
    void on_btn_ok_clicked();
    void on_btn_cancel_clicked();
    void on_btn_close_clicked();
    void textChangeEvent(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showEmptyName(bool shown);

    Ui::DialogChangeName *ui;
};
