/*
 * Joins a drawing canvas from a form to the worker that sends drawing commands. The sender is held
 * twice, here for clearing and in the canvas for strokes, so both are set and dropped together.
 * resetDrawing() has to run before the sender is deleted.
 */
#include "receiverview/previewdrawwidget.h"

#include "receiverview/desktop_eventhelper.h"
#include "receiverview/scribbleareav1.h"
#include "receiverview/viewresources.h"
#include "ui_previewdrawwidget.h"

#include <QCursor>
#include <QPixmap>

PreviewDrawWidget::PreviewDrawWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::PreviewDrawWidget)
{
    initViewResources();
    ui->setupUi(this);
    // The hot spot is the picture's pixel at x 0, y 17, so strokes start there and not at its
    // centre.
    setCursor(QCursor(QPixmap(QStringLiteral(":/res/pencil2.png")), 0, 17));
}

PreviewDrawWidget::~PreviewDrawWidget()
{
    delete ui;
}

ScribbleAreaV1 *PreviewDrawWidget::canvas() const
{
    return ui->widget_draw;
}

void PreviewDrawWidget::setCommandSender(desktop_eventhelper *sender)
{
    m_sender = sender;
    ui->widget_draw->setCommandSender(sender);
}

void PreviewDrawWidget::clearDrawing()
{
    ui->widget_draw->clearImage();
    if (m_sender) {
        m_sender->clearDraw();
    }
}

void PreviewDrawWidget::hideDrawing()
{
    hide();
    ui->widget_draw->clearImage();
}

void PreviewDrawWidget::resetDrawing()
{
    hide();
    ui->widget_draw->resetArea();
    m_sender = nullptr;
}

void PreviewDrawWidget::resizeEvent(QResizeEvent *event)
{
    ui->widget_draw->clearImage();
    QWidget::resizeEvent(event);
}
