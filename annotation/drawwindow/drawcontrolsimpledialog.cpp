/*
 * Sizes the strip once from the primary screen's width and wires it to its picker in both
 * directions. Outwards, StartAnimation and MoveSignal carry the strip's position, so that the
 * picker slides or follows; inwards, the picker's choices are passed on as SignalColor and
 * SignalValue. Dragging happens in an event filter on the handle, which moves the whole window,
 * and moveEvent then brings the picker along. The two sizes stored by the constructor are the ends
 * of every shrink and growth.
 */
#include "annotation/drawwindow/drawcontrolsimpledialog.h"

#include "annotation/annotationresources.h"
#include "annotation/drawwindow/drawcontrolsimpledialogtool.h"
#include "annotation/drawwindow/drawwindowgeometry.h"
#include "core/screenmetrics.h"

#include "ui_drawcontrolsimpledialog.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPropertyAnimation>

namespace
{
constexpr int kGrowMs = 200;
} // namespace

DrawControlSimpleDialog::DrawControlSimpleDialog(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::DrawControlSimpleDialog>())
{
    initAnnotationResources();
    ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);

    // The strip works in single precision: 499.968 on a 3840-pixel screen
    // gives a 499 x 99 strip.
    const float width =
        float(DrawWindowGeometry::simpleStripWidth(ScreenMetrics::primaryScreenGeometry().width()));
    // Each product is truncated on its own: 499.968 gives a height of 99, and a content widget 399
    // wide that starts at x = 99, right beside the square handle.
    const int stripWidth = int(width);
    const int height = int(width * 0.2);
    resize(stripWidth, height);
    ui->widget_context->move(height, 0);
    ui->widget_context->setFixedSize(int(width * 0.8), height);
    ui->widget_move->resize(height, height);
    m_minimumSize = QSize(height, height);
    m_normalSize = QSize(stripWidth, height);

    ui->btn_move->installEventFilter(this);
    m_picker = new DrawControlSimpleDialogTool(this);
    m_picker->show();
    connect(this, &DrawControlSimpleDialog::StartAnimation, m_picker,
            &DrawControlSimpleDialogTool::Animation);
    connect(this, &DrawControlSimpleDialog::MoveSignal, m_picker,
            &DrawControlSimpleDialogTool::moveToPos);
    connect(m_picker, &DrawControlSimpleDialogTool::colorJudge, this,
            &DrawControlSimpleDialog::ColorButtonJudge);
    connect(m_picker, &DrawControlSimpleDialogTool::sizeJudge, this,
            &DrawControlSimpleDialog::SizeButtonJudge);
    // Kept so that the clear button can ask whether the draw window is visible.
    m_drawWindow = parent;
}

DrawControlSimpleDialog::~DrawControlSimpleDialog() = default;

void DrawControlSimpleDialog::hidePicker()
{
    m_picker->hide();
}

bool DrawControlSimpleDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != ui->btn_move) {
        return QDialog::eventFilter(watched, event);
    }
    // The handle still sees every event: the filter only watches.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            // The offset from the strip's corner to the mouse stays valid after the shrink below,
            // because resize() keeps the top left corner. A press at (110, 910) on a strip at (50,
            // 900) stores (60, 10); a move to (210, 950) then puts the strip at (150, 940).
            m_dragOffsetX = mouse->globalPos().x() - pos().x();
            m_dragOffsetY = mouse->globalPos().y() - pos().y();
            if (m_picker->isVisible()) {
                m_picker->hide();
            }
            resize(m_minimumSize);
            mouse->accept();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // buttons() must be exactly the left button, so the strip stays put while a second button
        // is held.
        if (mouse->buttons() == Qt::LeftButton) {
            move(mouse->globalPos().x() - m_dragOffsetX, mouse->globalPos().y() - m_dragOffsetY);
            mouse->accept();
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            AnimationResizeToNormal();
            mouse->accept();
        }
        break;
    }
    default:
        break;
    }
    return false;
}

void DrawControlSimpleDialog::AnimationResizeToNormal()
{
    // Made on first use and then reused; the strip is its QObject parent and deletes it.
    if (!m_growAnimation) {
        m_growAnimation = new QPropertyAnimation(this, "size", this);
        m_growAnimation->setStartValue(m_minimumSize);
        m_growAnimation->setEndValue(m_normalSize);
        m_growAnimation->setDuration(kGrowMs);
    }
    // start() alone would leave a running animation where it is.
    m_growAnimation->stop();
    m_growAnimation->start();
}

void DrawControlSimpleDialog::AnimationResizeToMin()
{
    if (m_picker->isVisible()) {
        m_picker->hide();
    }
    // The shrink is immediate; only the growth is animated.
    resize(m_minimumSize);
}

void DrawControlSimpleDialog::moveEvent(QMoveEvent *event)
{
    // Every move passes through here, whether from a drag or from the draw window placing the
    // strip, so the picker needs no other tracking.
    QDialog::moveEvent(event);
    emit MoveSignal(pos());
}

// The on_<object>_<signal> slots are connected by name in setupUi(), so renaming a button or a
// slot breaks the link without a compile error.
void DrawControlSimpleDialog::on_btn_pen_clicked()
{
    emit StartAnimation(pos());
}

void DrawControlSimpleDialog::SizeButtonJudge(int id)
{
    // The picker's size ids are already pen widths, so no lookup is needed.
    emit SignalValue(id);
}

void DrawControlSimpleDialog::ColorButtonJudge(int id, QString name)
{
    Q_UNUSED(id)
    emit SignalColor(QColor(name));
}

void DrawControlSimpleDialog::on_btn_clear_clicked()
{
    if (m_drawWindow && m_drawWindow->isVisible()) {
        emit SignalClear();
    }
}

void DrawControlSimpleDialog::on_btn_hide_clicked()
{
    // The picker is a window of its own, and QWidget::hide() does not pass to child windows, so it
    // is hidden separately. The draw window relies on both being hidden when SignalClose arrives.
    m_picker->hide();
    hide();
    emit SignalClose();
}

void DrawControlSimpleDialog::on_btn_save_clicked() {}

// QDialog calls reject() for Escape and also from its close event, where it ignores the close if
// the dialog is still visible. The empty body therefore keeps the strip open in both cases.
void DrawControlSimpleDialog::reject() {}
