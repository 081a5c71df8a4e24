#pragma once

#include <QDialog>

namespace Ui
{
class DialogAbout;
}

// The about box: product icon, name, version, an update button and the
// product link. It checks for nothing itself: the update button emits
// updateClickSignal and the dialog stays open. GUI thread only.
class DialogAbout : public QDialog
{
    Q_OBJECT
public:
    explicit DialogAbout(QWidget *parent = nullptr);
    ~DialogAbout() override;

signals:
    void updateClickSignal();

public slots:
    void on_btn_close_clicked();
    void on_btn_update_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::DialogAbout *ui;
};
