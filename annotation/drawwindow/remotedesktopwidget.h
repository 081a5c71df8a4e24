#pragma once

#include <QPoint>
#include <QWidget>

#include <memory>

class GlobalVarStorage;
class QPropertyAnimation;
class QPushButton;
class RemoteDesktopToolBar;
struct GlobalVar;

// The desktop view: a narrow, transparent, always-on-top strip at the right
// edge of the primary screen, vertically centred. At rest it shows an arrow
// handle; a click on it slides the side toolbar in (200 ms), whose menu codes
// become Signal_draw_show, Signal_draw_clear and showSignal for an owner.
// Whether the handle is offered follows the shared setting annotatorPen
// (0 hidden, 1 shown, anything else unchanged) each time the view is shown or
// hidden through showSignal. Sizes scale by the screen width / 1920 on
// screens wider than 1920 pixels. GUI thread only.
class RemoteDesktopWidget : public QWidget
{
    Q_OBJECT
public:
    explicit RemoteDesktopWidget(QWidget *parent);
    ~RemoteDesktopWidget() override;

    // Where the toolbar rests outside the view and where it shows, flush
    // with the view's right edge; both follow every resize.
    QPoint hiddenPosition() const { return m_hiddenPosition; }
    QPoint shownPosition() const { return m_shownPosition; }

signals:
    void showSignal(bool show);
    void Signal_draw_clear();
    void Signal_draw_show(bool show);

public slots:
    void showWindow(bool show);
    // Shows or hides the view, then applies annotatorPen to the handle. A
    // slot of its own, not the widget's show event.
    void showEvent(bool show);
    void showToolBar();
    void hideToolBar();
    void showRightMenu();
    void hideRightMenu();
    // 4 slides the toolbar out; 8 hides the view, slides the toolbar out and
    // asks for drawing; 16 shows the view and asks to stop drawing; 32 asks
    // to clear the drawing.
    void onMenuClicked(int hint);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updatePositions();
    void placeHandle();

    QPushButton *m_handle = nullptr;
    RemoteDesktopToolBar *m_toolBar = nullptr;
    QPropertyAnimation *m_showAnimation = nullptr;
    QPropertyAnimation *m_hideAnimation = nullptr;
    QPoint m_hiddenPosition;
    QPoint m_shownPosition;
    GlobalVarStorage *m_storage = nullptr;
    std::shared_ptr<GlobalVar> m_globalVar;
    float m_scale = 1.0f;
};
