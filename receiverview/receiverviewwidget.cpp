/*
 * Forwards each slot to the controls object. mControls starts null and no slot checks it, so the
 * derived view has to set it before a slot can run.
 */
#include "receiverview/receiverviewwidget.h"

ReceiverViewWidget::ReceiverViewWidget(QWidget *parent) : QWidget(parent) {}

void ReceiverViewWidget::showToolBar()
{
    mControls->showToolBar();
}

void ReceiverViewWidget::hideToolBar()
{
    mControls->hideToolBar();
}

void ReceiverViewWidget::showRightMenu()
{
    mControls->showRightMenu();
}

void ReceiverViewWidget::hideRightMenu()
{
    mControls->hideRightMenu();
}

void ReceiverViewWidget::inputStringEvent(QString string)
{
    mControls->inputString(string);
}

void ReceiverViewWidget::keySendEvent(int code)
{
    mControls->sendKey(code);
}
