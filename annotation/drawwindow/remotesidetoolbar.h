#pragma once

#include <QWidget>

class QPushButton;

// What the desktop view's two side toolbars share: three buttons that become
// menu codes (onMenuClicked): 4 close (btnClose), 8 start drawing (btnDraw
// turned on), 16 stop drawing (btnDraw turned off), 32 clear (btnClear).
// Each toolbar sets its draw button to its own state at construction and
// every time it is shown. GUI thread only.
class RemoteSideToolBar : public QWidget
{
    Q_OBJECT
public:
    // 8 checks the draw button, 16 unchecks it; other codes do nothing.
    void setMenuState(int hint);

signals:
    void onMenuClicked(int hint);

public slots:
    // btnClose gives 4, btnClear 32, any other sender nothing.
    void onClicked();
    void on_btnDraw_clicked(bool checked);

protected:
    RemoteSideToolBar(QWidget *parent, bool drawCheckedOnShow);
    // Called by the subclass once its form exists.
    void bindButtons(QPushButton *draw, QPushButton *clear, QPushButton *close);
    void showEvent(QShowEvent *event) override;

private:
    const bool m_drawCheckedOnShow;
    QPushButton *m_draw = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_close = nullptr;
};
