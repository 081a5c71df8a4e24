#pragma once

#include <QWidget>

namespace Ui
{
class desktop_preview_statusbar;
}

// The TV-mirror view's footer: the live dot with "Mirroring - %1" and the
// clock with the elapsed time. The view writes both texts into the form's
// labels; the bar emits nothing. Sized once by the primary screen.
class desktop_preview_statusbar : public QWidget
{
    Q_OBJECT
public:
    explicit desktop_preview_statusbar(QWidget *parent = nullptr);
    ~desktop_preview_statusbar() override;

signals:
    void onMenuClicked(int hint);

public slots:
    void onClicked();
    void on_btnDraw_clicked(bool checked);

private:
    Ui::desktop_preview_statusbar *ui;
};
