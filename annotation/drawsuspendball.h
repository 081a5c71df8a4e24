#pragma once

#include "annotation/boardsavequeue.h"

#include <QColor>
#include <QPoint>
#include <QWidget>

#include <memory>

class DrawDesktopToolBar;
class GlobalVarStorage;
struct GlobalVar;

namespace Ui
{
class DrawSuspendBall;
}

// The floating ball: a pen button kept on top at the right edge of the
// primary screen while the annotation overlay is closed. A click opens the
// overlay (signalLocalShowDraw(true)); a drag slides it up and down the edge.
// It owns the desktop draw toolbar, and with annotatorPen 0 it hides that
// toolbar together with the overlay's tools. Sizes follow the primary
// screen: side W * 60 / 1920.
//
// One ball per process (instance()); it is never shown by its constructor.
// GUI thread only.
class DrawSuspendBall : public QWidget
{
    Q_OBJECT
public:
    // The process's ball, made with no parent on first use; never destroyed.
    static DrawSuspendBall *instance();

    // A ball of its own (instance() makes the process's one).
    explicit DrawSuspendBall(QWidget *parent = nullptr);
    ~DrawSuspendBall() override;

    // annotatorPen 0: hides the desktop draw toolbar, emits allTollBarHidden
    // and hides the ball when `visible` is false (true shows nothing). Any
    // other value: shows or hides the ball.
    void setBallVisible(bool visible);
    void hideToolBar();
    bool isToolBarVisible() const;
    // The desktop draw toolbar's pen shows `color`.
    void setDesktopPenColor(QColor color);
    // Hides the ball and emits signalLocalShowDraw(true).
    void requestDraw();

    // What the latest board save proposed.
    const BoardSave::Names &boardNames() const { return m_saves.names(); }

signals:
    void signalLocalShowDraw(bool show);
    void allTollBarHidden();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private slots:
    void slot_desktop_open_draw();
    void slot_desktop_close();
    void slot_desktop_save();
    // The desktop's resized signal: lays the ball out again.
    void slot_desktop_resize(int size);

private:
    std::unique_ptr<Ui::DrawSuspendBall> ui;
    bool m_pressed = false;
    bool m_moved = false;
    QPoint m_pressPos;    // within the ball
    QPoint m_pressGlobal; // on the screen
    int m_minX = 0;
    int m_maxX = 0;
    int m_minY = 0;
    int m_maxY = 0;
    int m_homeX = 0;
    int m_homeY = 0;
    std::unique_ptr<DrawDesktopToolBar> m_desktopToolBar;
    GlobalVarStorage *m_storage = nullptr;
    std::shared_ptr<GlobalVar> m_globalVar;
    BoardSaveQueue m_saves{this, [this] { show(); }};
};
