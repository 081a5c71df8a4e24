#pragma once

#include <QWidget>

namespace Ui
{
class desktop_preview_controlbar;
}

// The Restore / stop pair over the TV-mirror view: 64 for Restore, 128 for
// stop through onMenuClicked. Sized once by the primary screen. GUI thread.
class desktop_preview_controlbar : public QWidget
{
    Q_OBJECT
public:
    explicit desktop_preview_controlbar(QWidget *parent = nullptr);
    ~desktop_preview_controlbar() override;

signals:
    void onMenuClicked(int hint);

public slots:
    void onClicked();
    void on_btnDraw_clicked(bool checked);

private:
    Ui::desktop_preview_controlbar *ui;
};
