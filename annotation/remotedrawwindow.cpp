/*
 * Opens and closes a full-screen drawing overlay and routes signals between its canvas, its
 * toolbars and the shared ball. Local requests go through showSignal to showEvent(bool), which
 * runs on_dialog_visibility_change to set up the tools and then shows the window, or clears the
 * canvas and hides it. Remote pens take another way: ClientSetPenStyle sends the pen to the canvas
 * and queues ClientShowWindow, which skips that tool step, and ClientDrawPoint scales positions
 * and signals them on. showOverlay may fill m_stillScreen, paintEvent paints it and hideEvent
 * drops it.
 */
#include "annotation/remotedrawwindow.h"

#include "annotation/drawboardtoolbar.h"
#include "annotation/drawerasertoolbar.h"
#include "annotation/drawpenstyletoolbar.h"
#include "annotation/drawsuspendball.h"
#include "annotation/remotescribblearea.h"
#include "annotation/screenpicture.h"
#include "core/loghub.h"
#include "core/screenmetrics.h"
#include "platform/desktopcomposition.h"
#include "platform/globalvarstorage.h"
#include "platform/windowtopmost.h"

#include <QDebug>
#include <QGuiApplication>
#include <QMutexLocker>
#include <QPaintEvent>
#include <QPainter>
#include <QStringList>

namespace
{
const QColor kOpeningPenColor(255, 0, 0, 255);
// Remote pens give positions in this space.
constexpr float kRemoteWidth = 1280.0f;
constexpr float kRemoteHeight = 720.0f;
} // namespace

RemoteDrawWindow::RemoteDrawWindow(QWidget *parent) : QMainWindow(parent)
{
    m_storage = GlobalVarStorage::instance();
    m_globalVar = m_storage->globalVar();
    drawScale = 1.0f;
    // A shared instance that is used but not deleted here, unlike the canvas and the toolbars,
    // which get this window as their parent.
    ball = DrawSuspendBall::instance();

    m_canvas = new RemoteScribbleArea(this);
    setCentralWidget(m_canvas);

    const QRect screen = ScreenMetrics::primaryScreenGeometry();
    if (screen.width() > 1920) {
        drawScale = float(screen.width()) / 1920.0f;
        LOG_DEBUG() << "draw scale:" << drawScale;
    }

    boardToolBar = new DrawBoardToolBar(this);
    // Needs the canvas made above. The pen style and eraser toolbars do not exist yet; the slots
    // wired here reach them only when a button is clicked.
    connectBoardToolBar();
    boardToolBar->hide();
    penStyleToolBar = new DrawPenStyleToolBar(this);
    connect(penStyleToolBar, &DrawPenStyleToolBar::draw_style_color, this,
            &RemoteDrawWindow::setPencilColor);
    connect(penStyleToolBar, &DrawPenStyleToolBar::draw_style_width, this,
            &RemoteDrawWindow::setPencilWidth);
    eraserToolBar = new DrawEraserToolBar(this);
    connect(eraserToolBar, &DrawEraserToolBar::signal_draw_clear, m_canvas,
            &RemoteScribbleArea::clearImage);
    connect(eraserToolBar, &DrawEraserToolBar::signal_draw_clean, m_canvas,
            &RemoteScribbleArea::SetCanEraserByMouse);
    eraserToolBar->hide();

    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // The overlay's origin is the screen's top left corner, so ClientDrawPoint can hand
    // screen-relative positions to the canvas without an offset.
    move(screen.topLeft());
    resize(screen.size());

    // Queued connections can carry these two types only once they are registered.
    qRegisterMetaType<DrawEvent>("DrawEvent");
    qRegisterMetaType<DrawPen>("DrawPen");

    connect(this, &RemoteDrawWindow::Signal_draw_clear, m_canvas, &RemoteScribbleArea::clearImage);
    connect(this, &RemoteDrawWindow::Signal_draw_point, m_canvas, &RemoteScribbleArea::drawEvent);
    // qOverload picks the bool slot; the toolkit's handler of the same name is visible too,
    // through the using declaration.
    connect(this, &RemoteDrawWindow::showSignal, this,
            qOverload<bool>(&RemoteDrawWindow::showEvent));
    connect(this, &RemoteDrawWindow::DrawPrepareSignal, m_canvas, &RemoteScribbleArea::DrawPrepare);

    // The translucent background above asks for an ARGB window: it must be
    // set before the native window exists, which this makes.
    m_globalVar->maps->windowHandle(kWindowHandleId) = HWND(winId());

    connectCanvas();
}

RemoteDrawWindow::~RemoteDrawWindow() = default;

void RemoteDrawWindow::connectBoardToolBar()
{
    // Where one signal has two receivers they run in this order.
    connect(boardToolBar, &DrawBoardToolBar::signal_btn_open_clicked, this,
            &RemoteDrawWindow::PenStyleIsHidden);
    connect(boardToolBar, &DrawBoardToolBar::signal_btn_clear_clicked, this,
            &RemoteDrawWindow::EraserToolBarIsHidden);
    connect(boardToolBar, &DrawBoardToolBar::signal_btn_last_clicked, m_canvas,
            &RemoteScribbleArea::deleteLastLine);
    connect(boardToolBar, &DrawBoardToolBar::signal_btn_next_clicked, m_canvas,
            &RemoteScribbleArea::AddNextLine);
    connect(boardToolBar, &DrawBoardToolBar::signal_btn_last_clicked, this,
            &RemoteDrawWindow::slot_btn_last);
    connect(boardToolBar, &DrawBoardToolBar::signal_btn_next_clicked, this,
            &RemoteDrawWindow::slot_btn_next);
    connect(boardToolBar, &DrawBoardToolBar::signal_btn_save_clicked, this,
            &RemoteDrawWindow::AllToolBarHidden);
    // LocalDrawClose emits showSignal(false), which runs straight through, so clearImage has run
    // and the window is hidden before deletePathInfo is called.
    connect(boardToolBar, &DrawBoardToolBar::signal_btn_close_clicked, this,
            &RemoteDrawWindow::LocalDrawClose);
    connect(boardToolBar, &DrawBoardToolBar::signal_btn_close_clicked, m_canvas,
            &RemoteScribbleArea::deletePathInfo);
}

// The way back from the canvas and the ball to the toolbars. It uses the canvas, the ball and the
// board toolbar as senders or receivers, so all three must exist before it runs.
void RemoteDrawWindow::connectCanvas()
{
    connect(m_canvas, &RemoteScribbleArea::drawPenStyleToolBar_hide, this,
            &RemoteDrawWindow::PenStyleHidden);
    connect(m_canvas, &RemoteScribbleArea::drawEraserToolBar_hide, this,
            &RemoteDrawWindow::EraserToolBarHidden);
    connect(m_canvas, &RemoteScribbleArea::cleanEraserHidden, this,
            &RemoteDrawWindow::slot_closeEraserHidden);
    connect(ball, &DrawSuspendBall::allTollBarHidden, this,
            &RemoteDrawWindow::slot_allToolBarHidden);
    connect(m_canvas, &RemoteScribbleArea::CloseLastLine, this,
            &RemoteDrawWindow::slot_closelastline);
    connect(m_canvas, &RemoteScribbleArea::OnLastLine, this, &RemoteDrawWindow::slot_onlastline);
    connect(m_canvas, &RemoteScribbleArea::CloseNextLine, this,
            &RemoteDrawWindow::slot_closenextline);
    connect(m_canvas, &RemoteScribbleArea::OnNextLine, this, &RemoteDrawWindow::slot_onnextline);
    connect(m_canvas, &RemoteScribbleArea::signal_eraserAndLastAndNextOpen, boardToolBar,
            &DrawBoardToolBar::eraserAndLastAndNextOpen);
    connect(m_canvas, &RemoteScribbleArea::signal_eraserAndLastAndNextClose, boardToolBar,
            &DrawBoardToolBar::eraserAndLastAndNextClose);
    connect(m_canvas, &RemoteScribbleArea::signalHideDrawWindow, this,
            &RemoteDrawWindow::slot_allToolBarHidden);
    connect(m_canvas, &RemoteScribbleArea::signalCursor, boardToolBar,
            &DrawBoardToolBar::drawCursorChange);
}

void RemoteDrawWindow::LocalShowDrawBoard(bool showable)
{
    emit showSignal(showable);
}

void RemoteDrawWindow::showOverlay()
{
    // Only a hidden overlay takes the picture: when it is already on screen, the grab would
    // contain the overlay and its strokes. A failed grab leaves the picture null, and the window
    // is shown all the same.
    if (isHidden() && QGuiApplication::platformName() == QLatin1String("xcb") &&
        !DesktopComposition::hasCompositingManager()) {
        // X ignores alpha here: draw over a still picture of the desktop. The
        // ball and the toolbars that the open step hid must be gone from the
        // screen before it is taken.
        DesktopComposition::syncWindowRequests();
        m_stillScreen = ScreenPicture::grab(ScreenPicture::screenRectOf(this));
        if (!m_stillScreen.isNull()) {
            LOG_INFO() << "RemoteDrawWindow: no compositing manager, drawing over a still "
                          "picture of the screen until the drawing closes";
        }
    }
    show();
}

// The tool step comes first, so that the ball is already hidden when showOverlay grabs the screen.
// On closing, the canvas is emptied before the window goes, so the next opening does not start
// with old strokes.
void RemoteDrawWindow::showEvent(bool show)
{
    IDialogVisibility *visibility = this;
    visibility->on_dialog_visibility_change(show);
    if (show) {
        showOverlay();
    } else {
        emit Signal_draw_clear();
        hide();
    }
}

// Sets up or puts away the tools, without showing or hiding the overlay itself. With annotatorPen
// 0 it only resets the cursor, in both directions; with any value but 0 and 1 it does nothing.
// showEvent(bool) still shows or hides the window in those cases, so the overlay then appears
// without the board toolbar.
void RemoteDrawWindow::on_dialog_visibility_change(bool visiable)
{
    const qint32 annotatorPen = m_globalVar->values->annotatorPen;
    if (annotatorPen == 0) {
        m_canvas->uninitCursor();
        return;
    }
    if (annotatorPen != 1) {
        return;
    }
    if (visiable) {
        eraserToolBar->resetEraserButton();
        boardToolBar->show();
        boardToolBar->resetCloseButton();
        update();
        ball->hideToolBar();
        ball->hide();
        eraserToolBar->hide();
        m_canvas->SetCanEraserByMouse(false);
        m_canvas->setCanDraw(true);
        eraserToolBar->resetEraserButton();
        m_canvas->initView();
        // Each opening with tools starts in opaque red, whatever colour was picked before. This
        // call sets the canvas and both toolbar icons; the next one brings the pen style toolbar
        // into line.
        setPencilColor(kOpeningPenColor);
        penStyleToolBar->setStyleColor(kOpeningPenColor); // emits it: set once more
    } else {
        boardToolBar->hide();
        m_canvas->setCanDraw(false);
        m_canvas->uninitCursor();
        penStyleToolBar->hide();
        ball->hideToolBar();
        ball->show();
    }
}

// Pure virtual in the interface, so it must exist; the overlay makes no use of the pointer.
void RemoteDrawWindow::set_main_pos_ptr(QWidget *main)
{
    Q_UNUSED(main)
}

// false only clears the canvas and leaves the window as it is. true shows the overlay without
// on_dialog_visibility_change, so annotatorPen is not consulted and the pen colour is not reset to
// red.
void RemoteDrawWindow::ClientShowWindow(bool showable)
{
    if (!showable) {
        emit Signal_draw_clear();
        return;
    }
    showOverlay();
    // The board toolbar takes over only if the ball's own toolbar was open; otherwise the ball
    // stays and no toolbar appears.
    if (boardToolBar->isHidden() && ball->isToolBarVisible()) {
        eraserToolBar->resetEraserButton();
        boardToolBar->show();
        boardToolBar->resetCloseButton();
        update();
        ball->hide();
    }
    // winId() creates the ball's native window if it has none yet.
    setWindowTopmost(HWND(ball->winId()));
}

// Hides everything directly, without showSignal: the canvas is not cleared and the ball is not
// brought back here, unlike on a close through showEvent(false).
void RemoteDrawWindow::slot_allToolBarHidden()
{
    boardToolBar->hide();
    eraserToolBar->hide();
    penStyleToolBar->hide();
    hide();
}

void RemoteDrawWindow::onMenuClicked(int hint)
{
    Q_UNUSED(hint)
}

void RemoteDrawWindow::LocalDrawClose(bool checked)
{
    Q_UNUSED(checked)
    m_canvas->SetCanEraserByMouse(false);
    eraserToolBar->resetEraserButton();
    emit showSignal(false);
}

void RemoteDrawWindow::setPencilColor(QColor color)
{
    // Called by name, so setPenColor must stay a slot or invokable method of the canvas with
    // exactly one QColor; a mismatch shows up only at run time, as a warning and a call that does
    // not happen.
    QMetaObject::invokeMethod(m_canvas, "setPenColor", Q_ARG(QColor, color));
    boardToolBar->setPenColorIcon(color);
    ball->setDesktopPenColor(color);
}

void RemoteDrawWindow::setPencilWidth(int width)
{
    m_canvas->penWidth = width;
}

// Toggles the pen style toolbar despite its name. Opening and closing both switch erasing off, so
// a click on the pen button always leads back to the pen.
void RemoteDrawWindow::PenStyleIsHidden(bool checked)
{
    Q_UNUSED(checked)
    penStyleToolBar->setVisible(penStyleToolBar->isHidden());
    if (!isHidden()) {
        eraserToolBar->hide();
    }
    m_canvas->SetCanEraserByMouse(false);
    eraserToolBar->resetEraserButton();
}

void RemoteDrawWindow::PenStyleHidden()
{
    penStyleToolBar->hide();
}

void RemoteDrawWindow::EraserToolBarIsHidden()
{
    if (eraserToolBar->isHidden()) {
        eraserToolBar->show();
        // Runs the toolbar's own click handler, as though its button had just been turned on.
        // Unlike PenStyleIsHidden, the second click closes the toolbar without changing the mode.
        eraserToolBar->on_btn_eraser_clean_clicked(true);
    } else {
        eraserToolBar->hide(); // erasing stays as it was
    }
    if (!isHidden()) {
        penStyleToolBar->hide();
    }
}

void RemoteDrawWindow::EraserToolBarHidden()
{
    eraserToolBar->hide();
}

void RemoteDrawWindow::AllToolBarHidden()
{
    // The toolbars leave the picture; the save follows once the screen had
    // time to show that.
    boardToolBar->hide();
    eraserToolBar->hide();
    penStyleToolBar->hide();
    m_saves.request();
}

// Handed to m_saves at construction as its callback. It brings back the board toolbar that
// AllToolBarHidden hid, but not the eraser and pen style toolbars.
void RemoteDrawWindow::restoreBoardToolBar()
{
    eraserToolBar->resetEraserButton();
    boardToolBar->show();
    boardToolBar->resetCloseButton();
    update();
}

// Connected after the canvas's deleteLastLine, so the canvas has handled the click by the time the
// two toolbars close.
void RemoteDrawWindow::slot_btn_last()
{
    eraserToolBar->hide();
    penStyleToolBar->hide();
}

void RemoteDrawWindow::slot_btn_next()
{
    eraserToolBar->hide();
    penStyleToolBar->hide();
}

// This slot and the next three keep no state: each passes one canvas signal on to the board
// toolbar.
void RemoteDrawWindow::slot_closelastline()
{
    boardToolBar->closeLastLine();
}

void RemoteDrawWindow::slot_onlastline()
{
    boardToolBar->onLastLine();
}

void RemoteDrawWindow::slot_closenextline()
{
    boardToolBar->closeNextLine();
}

void RemoteDrawWindow::slot_onnextline()
{
    boardToolBar->onNextLine();
}

void RemoteDrawWindow::slot_closeEraserHidden()
{
    eraserToolBar->resetEraserButton();
}

void RemoteDrawWindow::showPenColor(QColor color)
{
    boardToolBar->setPenColorIcon(color);
    ball->setDesktopPenColor(color);
}

void RemoteDrawWindow::ClientSetPenStyle(QString text, QString ip)
{
    // Empty parts are kept, so a doubled space shifts the fields: "255  4" splits into "255", ""
    // and "4", and the width reads as 0. Parts after the second are ignored.
    const QStringList parts = text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    if (parts.size() < 2) {
        return;
    }
    // Red is in bits 16 to 23, green in 8 to 15, blue in 0 to 7: "16711680 4" is 0xFF0000, an
    // opaque red pen of width 4.
    const int rgb = parts.at(0).toInt();
    const QColor color((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255, 255);
    // The pen is announced before the show is queued, so the canvas hears of it before
    // ClientShowWindow runs.
    emit DrawPrepareSignal(DrawPen{color, parts.at(1).toInt()}, ip);
    QMetaObject::invokeMethod(this, "ClientShowWindow", Qt::QueuedConnection, Q_ARG(bool, true));
}

void RemoteDrawWindow::ClientDrawPoint(QString text, QString ip)
{
    // Held until the end, so also while directly connected receivers of Signal_draw_point run. The
    // mutex is not recursive: a receiver that called this method again on the same thread would
    // deadlock.
    QMutexLocker lock(&pointMutex);
    const QStringList parts = text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    if (parts.size() != 3) {
        return;
    }
    const QSize screen = ScreenMetrics::primaryScreenGeometry().size();
    // On a 1920 x 1080 screen both factors are 1.5: "1 640 360" becomes type 1 at (960, 540). Each
    // axis has its own factor, so a screen that is not 16:9 stretches the drawing.
    const float x = parts.at(1).toFloat() * float(screen.width()) / kRemoteWidth;
    const float y = parts.at(2).toFloat() * float(screen.height()) / kRemoteHeight;
    emit Signal_draw_point(DrawEvent{parts.at(0).toInt(), QPoint(qRound(x), qRound(y))}, ip);
}

// The window paints before its child, the canvas, so strokes land on top of the picture. With no
// picture nothing is painted here and the background stays translucent.
void RemoteDrawWindow::paintEvent(QPaintEvent *event)
{
    if (!m_stillScreen.isNull()) {
        QPainter painter(this);
        painter.drawImage(event->rect(), m_stillScreen, event->rect());
    }
    QMainWindow::paintEvent(event);
}

void RemoteDrawWindow::hideEvent(QHideEvent *event)
{
    // Also frees a screen-sized image. If it were kept and a compositing manager had started by
    // the next opening, showOverlay would take no new picture and the old one would cover the live
    // desktop.
    m_stillScreen = QImage(); // the next opening takes a fresh one
    QMainWindow::hideEvent(event);
}
