#pragma once

#include "annotation/boardsavequeue.h"
#include "annotation/drawevent.h"
#include "annotation/idialogvisibility.h"

#include <QImage>
#include <QMainWindow>
#include <QMutex>

#include <memory>

class DrawBoardToolBar;
class DrawEraserToolBar;
class DrawPenStyleToolBar;
class DrawSuspendBall;
class GlobalVarStorage;
class RemoteScribbleArea;
struct GlobalVar;

// The annotation overlay: a frameless, always-on-top, translucent tool window
// over the whole primary screen whose only content is the canvas. It owns the
// canvas and the board, pen style and eraser toolbars, wires them together,
// and opens and closes on request; the shared setting annotatorPen decides
// what it offers (1: board toolbar and pen; 0 or another value: no tools, the
// first pointer release closes it). Its native handle is filed in the shared
// variable store under 1560.
//
// Translucency on X11: with a compositing manager the live desktop shows
// through. Without one X would show the clear pixels as opaque black, so each
// opening grabs the screen first and paints that still picture beneath the
// canvas until the overlay closes.
//
// One per process, made by whoever first needs it. GUI thread only.
class RemoteDrawWindow : public QMainWindow, public IDialogVisibility
{
    Q_OBJECT
public:
    // The id under which the native handle is filed.
    static constexpr qint32 kWindowHandleId = 1560;

    explicit RemoteDrawWindow(QWidget *parent = nullptr);
    ~RemoteDrawWindow() override;

    // The text commands of a remote pen (positions in a 1280 x 720 space).
    // "<rgb as a decimal number> <width>": that pen for `ip`, then the window
    // is shown from the event loop. Fewer parts do nothing.
    void ClientSetPenStyle(QString text, QString ip);
    // "<type> <x> <y>": one draw event of `ip`; any other part count does
    // nothing. Parts that do not parse read as 0.
    void ClientDrawPoint(QString text, QString ip);
    // The pen colour on the board and desktop toolbars, not on the canvas.
    void showPenColor(QColor color);
    void restoreBoardToolBar();

    RemoteScribbleArea *canvas() const { return m_canvas; }
    // What the latest board save proposed.
    const BoardSave::Names &boardNames() const { return m_saves.names(); }

signals:
    void Signal_draw_undo();
    void Signal_draw_clear();
    void Signal_draw_point(DrawEvent event, QString ip);
    void showSignal(bool show);
    void DrawPrepareSignal(DrawPen pen, QString ip);
    void Signal_desktop_show(bool show);

public slots:
    // true opens the overlay; false closes it as the board's close button
    // does, but leaves erasing as it is.
    void LocalShowDrawBoard(bool showable);
    void ClientShowWindow(bool showable);
    void slot_allToolBarHidden();
    void on_dialog_visibility_change(bool visiable) override;
    void set_main_pos_ptr(QWidget *main) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    using QMainWindow::showEvent;

private slots:
    // Not the toolkit's handler: the open or close step, then show or hide.
    void showEvent(bool show);
    void onMenuClicked(int hint);
    void LocalDrawClose(bool checked);
    void setPencilColor(QColor color);
    void setPencilWidth(int width);
    void PenStyleIsHidden(bool checked);
    void PenStyleHidden();
    void EraserToolBarIsHidden();
    void EraserToolBarHidden();
    void AllToolBarHidden();
    void slot_btn_last();
    void slot_btn_next();
    void slot_closelastline();
    void slot_onlastline();
    void slot_closenextline();
    void slot_onnextline();
    void slot_closeEraserHidden();

private:
    void connectBoardToolBar();
    void connectCanvas();
    // Shows the window; when it was hidden and no compositing manager runs,
    // takes the still picture of the screen first.
    void showOverlay();

    GlobalVarStorage *m_storage = nullptr;
    std::shared_ptr<GlobalVar> m_globalVar;
    RemoteScribbleArea *m_canvas = nullptr;
    QMutex pointMutex;
    float drawScale = 1.0f;
    BoardSaveQueue m_saves{this, [this] { restoreBoardToolBar(); }};
    DrawSuspendBall *ball = nullptr;
    DrawBoardToolBar *boardToolBar = nullptr;
    DrawPenStyleToolBar *penStyleToolBar = nullptr;
    DrawEraserToolBar *eraserToolBar = nullptr;
    QImage m_stillScreen; // beneath the canvas while no compositor shows the desktop
};
