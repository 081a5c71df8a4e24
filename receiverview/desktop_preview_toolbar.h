#pragma once

#include <QWidget>

namespace Ui
{
class desktop_preview_toolbar;
}

// The receiver views' side toolbar: Home, Back, Draw, Clear and the close
// arrow, top to bottom. Presses come out as menu codes through onMenuClicked:
// 1 Back, 2 Home, 4 close, 8 Draw checked, 16 Draw unchecked, 32 Clear; the
// view decides what they do and when the bar shows. GUI thread only.
class desktop_preview_toolbar : public QWidget
{
    Q_OBJECT
public:
    explicit desktop_preview_toolbar(QWidget *parent = nullptr);
    ~desktop_preview_toolbar() override;

    void setBackBtnVisiable(bool visible);
    // 8 checks the Draw button, 16 unchecks it, other values are ignored;
    // nothing is emitted.
    void setDrawBtnChecked(int hint);

signals:
    void onMenuClicked(int hint);

public slots:
    void onClicked();
    void on_btnDraw_clicked(bool checked);

private:
    Ui::desktop_preview_toolbar *ui;
};
