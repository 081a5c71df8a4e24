#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>

namespace Ui
{
class OpenWindow;
}

// The open button: a small, draggable, frameless always-on-top square with
// one button. A quick click hides the window and emits SignalClick(); a press
// held longer than 200 ms is taken for the end of a drag and does nothing.
// The press time comes from the tick clock. GUI thread only.
class OpenWindow : public QDialog
{
    Q_OBJECT
public:
    explicit OpenWindow(QWidget *parent);
    ~OpenWindow() override;

signals:
    void SignalClick();

private slots:
    void on_pushButton_clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::OpenWindow> ui;
    int m_dragOffsetX = 0;
    int m_dragOffsetY = 0;
    uint32_t m_pressTime = 0;
};
