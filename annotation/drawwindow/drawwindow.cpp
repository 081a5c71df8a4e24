#include "annotation/drawwindow/drawwindow.h"

#include "annotation/annotationresources.h"
#include "annotation/drawwindow/drawcontrolsimpledialog.h"
#include "annotation/drawwindow/scribblearea.h"
#include "core/screenmetrics.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

namespace
{
constexpr int kStripLeft = 50;

// The primary screen's height without panels and docks.
int availableHeight()
{
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        return screen->availableGeometry().height();
    }
    return ScreenMetrics::primaryScreenGeometry().height();
}
} // namespace

DrawWindow::DrawWindow(QWidget *parent) : QMainWindow(parent)
{
    initAnnotationResources();
    m_canvas = new ScribbleArea(this);
    setCentralWidget(m_canvas);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    resize(ScreenMetrics::primaryScreenGeometry().size());

    m_penStrip = new DrawControlSimpleDialog(this);
    connect(m_penStrip, &DrawControlSimpleDialog::SignalClear, m_canvas, &ScribbleArea::clearImage);
    connect(m_penStrip, &DrawControlSimpleDialog::SignalColor, this, &DrawWindow::penColor);
    connect(m_penStrip, &DrawControlSimpleDialog::SignalValue, this, &DrawWindow::penWidth);
    connect(m_penStrip, &DrawControlSimpleDialog::SignalClose, this, &DrawWindow::close_click);

    // The pencil's tip is at the picture's bottom left.
    setCursor(QCursor(QPixmap(QStringLiteral(":/res/pencil2.png")), 0, 17));
}

DrawWindow::~DrawWindow() = default;

void DrawWindow::open_click()
{
    show();
    // Visibility, not the hidden flag: Qt clears a window's hidden flag when
    // its parent shows after a child window of it (the strip's picker) was
    // shown, so a strip that was never shown would read as not hidden.
    if (!m_penStrip->isVisible()) {
        m_penStrip->move(kStripLeft, int(availableHeight() * 0.9));
        m_penStrip->show();
    }
}

void DrawWindow::Close_All()
{
    if (m_penStrip->isVisible()) {
        m_penStrip->hidePicker();
        m_penStrip->hide();
    }
    m_canvas->clearImage();
    hide();
    emit signalClose();
}

void DrawWindow::hideAll()
{
    m_canvas->clearImage();
    hide();
    m_penStrip->hidePicker();
    m_penStrip->hide();
}

void DrawWindow::close_click()
{
    // The strip has already hidden itself and its picker.
    m_canvas->clearImage();
    hide();
    emit signalClose();
}

void DrawWindow::penColor(QColor newColor)
{
    if (newColor.isValid()) {
        m_canvas->setPenColor(newColor);
    }
}

void DrawWindow::penWidth(int width)
{
    if (width > 0) {
        m_canvas->setPenWidth(width);
    }
}

void DrawWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
}

void DrawWindow::keyPressEvent(QKeyEvent *event)
{
    event->ignore();
}
