#pragma once

#include <QDialog>

#include <memory>

// Tells the user that touch-back control is not available on this PC and
// offers to repair it. "Repair Now" emits signalRepairTouch() and accepts;
// the repair itself is the owner's. "Later" (the default button) and the
// close button reject. GUI thread only.
class DialogTouchTip : public QDialog
{
    Q_OBJECT
public:
    explicit DialogTouchTip(QWidget *parent = nullptr);
    ~DialogTouchTip() override;

signals:
    void signalRepairTouch();

protected:
    void paintEvent(QPaintEvent *event) override;

private slots:
    void on_btn_repair_clicked();
    void on_btn_later_clicked();
    void on_btn_close_clicked();

private:
    struct Form;
    std::unique_ptr<Form> m_form;
};
