/*
 * Turns clicks on three buttons into menu codes; bindButtons must run before the first show or
 * setMenuState, since both dereference the draw button.
 */
#include "annotation/drawwindow/remotesidetoolbar.h"

#include "annotation/annotationresources.h"

#include <QPushButton>

namespace
{
constexpr int kClose = 4;
constexpr int kDrawOn = 8;
constexpr int kDrawOff = 16;
constexpr int kClear = 32;
} // namespace

RemoteSideToolBar::RemoteSideToolBar(QWidget *parent, bool drawCheckedOnShow)
    : QWidget(parent), m_drawCheckedOnShow(drawCheckedOnShow)
{
    initAnnotationResources();
}

void RemoteSideToolBar::bindButtons(QPushButton *draw, QPushButton *clear, QPushButton *close)
{
    m_draw = draw;
    m_clear = clear;
    m_close = close;
    // setChecked emits toggled but not clicked, so setting the state here, in setMenuState or on
    // show sends no menu code.
    m_draw->setChecked(m_drawCheckedOnShow);
    connect(m_close, &QPushButton::clicked, this, &RemoteSideToolBar::onClicked);
    connect(m_clear, &QPushButton::clicked, this, &RemoteSideToolBar::onClicked);
}

void RemoteSideToolBar::setMenuState(int hint)
{
    if (hint == kDrawOn) {
        m_draw->setChecked(true);
    } else if (hint == kDrawOff) {
        m_draw->setChecked(false);
    }
}

void RemoteSideToolBar::onClicked()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button) {
        return;
    }
    if (button == m_close) {
        emit onMenuClicked(kClose);
    } else if (button == m_clear) {
        emit onMenuClicked(kClear);
    }
}

// Bound by its name when the form is set up, not by a connect here. checked is the state after the
// click, so turning the button on sends 8.
void RemoteSideToolBar::on_btnDraw_clicked(bool checked)
{
    emit onMenuClicked(checked ? kDrawOn : kDrawOff);
}

void RemoteSideToolBar::showEvent(QShowEvent *event)
{
    m_draw->setChecked(m_drawCheckedOnShow);
    QWidget::showEvent(event);
}
