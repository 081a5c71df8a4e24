#include "annotation/drawwindow/openwindow.h"

#include "annotation/annotationresources.h"
#include "annotation/drawwindow/drawwindowgeometry.h"
#include "core/screenmetrics.h"
#include "core/tickclock.h"

#include "ui_openwindow.h"

#include <QDebug>
#include <QMouseEvent>

namespace
{
// A press held longer than this ends a drag rather than clicking.
constexpr uint32_t kClickMs = 200;
} // namespace

OpenWindow::OpenWindow(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::OpenWindow>())
{
    initAnnotationResources();
    ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    const int side =
        DrawWindowGeometry::openButtonSide(ScreenMetrics::primaryScreenGeometry().width());
    setFixedSize(side, side);
    ui->pushButton->installEventFilter(this);
}

OpenWindow::~OpenWindow() = default;

bool OpenWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != ui->pushButton) {
        return QDialog::eventFilter(watched, event);
    }
    // The button still sees every event: the filter only watches.
    if (event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->buttons() == Qt::LeftButton) {
            m_dragOffsetX = mouse->globalPos().x() - pos().x();
            m_dragOffsetY = mouse->globalPos().y() - pos().y();
            m_pressTime = TickClock::now();
            mouse->accept();
        }
    } else if (event->type() == QEvent::MouseMove) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->buttons() == Qt::LeftButton) {
            move(mouse->globalPos().x() - m_dragOffsetX, mouse->globalPos().y() - m_dragOffsetY);
            mouse->accept();
        }
    }
    return false;
}

void OpenWindow::on_pushButton_clicked()
{
    // Unsigned, so a wrap of the tick count between press and click is fine.
    if (TickClock::now() - m_pressTime > kClickMs) {
        return;
    }
    hide();
    emit SignalClick();
}
