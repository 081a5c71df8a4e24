// The keyboard's ways through the main window: every control a click
// presses is reached by Tab in its page's reading order and shows a focus
// mark, each page shown puts the focus on its first control, and the
// cast's changes that move no focus are told to a screen reader.

#include "mainwindow/ovelaclientmain.h"

#include "discovery/devicenotfoundwidget.h"
#include "discovery/deviceswidget.h"
#include "mainwindow/forms/mirrorbar.h"
#include "mainwindow/keyboardowner.h"
#include "ui_ovelaclientmain.h"
#include "uikit/announcement.h"
#include "uikit/focusmark.h"
#include "uikit/tabchain.h"

#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

void OvelaClientMain::initKeyboardPaths()
{
    // The window's own buttons; windows of their own (the settings panel)
    // keep their own ways.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        if (button->window() == this && (button->focusPolicy() & Qt::TabFocus)) {
            FocusMark::install(button);
            // Return presses a focused button as Space does, as it does in
            // a dialog.
            button->setAutoDefault(true);
        }
    }
    TabChain::order(readingOrder());
    // After the page's own set-up has run (a tab picked, a list filled).
    const auto later = [this] { QTimer::singleShot(0, this, &OvelaClientMain::focusPageStart); };
    connect(ui->stackedWidget, &QStackedWidget::currentChanged, this, later);
    connect(ui->stackedWidget_28, &QStackedWidget::currentChanged, this, later);
    // The rename dialog gives the focus back to the page it came over.
    mChangeNameDialog.installEventFilter(this);
}

QList<QWidget *> OvelaClientMain::readingOrder() const
{
    QList<QWidget *> order{ui->btn_min, ui->btn_close};
    for (int i = 0; i < ui->stackedWidget->count(); ++i) {
        order += pageControls(ui->stackedWidget->widget(i));
    }
    order << ui->stackedWidget_buttom;
    return order;
}

QList<QWidget *> OvelaClientMain::pageControls(QWidget *page) const
{
    const auto named = [](QWidget *in, const char *name) {
        return in ? in->findChild<QWidget *>(QLatin1String(name)) : nullptr;
    };
    if (page == ui->page_devices) {
        // The address field and Refresh above the list, then each found
        // receiver's Connect (the list takes no focus: it stands for its rows).
        return {named(mDevicesWidget, "lineEdit_pincode"), named(mDevicesWidget, "widget_30"),
                named(mDevicesWidget, "listWidget")};
    }
    if (page == ui->page_not_find_device) {
        return {named(mNotFoundWidget, "lineEdit_pincode"), named(mNotFoundWidget, "btn_expansion"),
                named(mNotFoundWidget, "btn_help"), named(mNotFoundWidget, "btn_help_text"),
                named(mNotFoundWidget, "btn_enter")};
    }
    if (page == ui->page_status) {
        // One of its pages shows at a time: connecting, waiting, refused.
        return {ui->connectingCancelButton, ui->approvalCancelButton, ui->deniedTryAgainButton,
                ui->deniedGoBackButton};
    }
    if (page == ui->page_connected) {
        // The page's two actions first, then the device panel's Disconnect.
        return {ui->widget_12, ui->widget_17, ui->connectedDisconnectButton};
    }
    if (page == ui->page_select) {
        return {ui->widget_47, ui->selectPageDisconnectButton, ui->selectTabBarWidget,
                ui->stackwidget};
    }
    if (page == ui->page_live_preview) {
        return {ui->lp_edit_placeholder_wrap_4, ui->actionShareAudioButton,
                ui->actionFullScreenButton,     ui->actionSwitchSourceButton,
                ui->actionPauseSharingButton,   ui->actionStopSharingButton,
                ui->livePreviewDisconnectButton};
    }
    if (page == ui->page_mirror_preview) {
        return {ui->widget_view_video, ui->actionFullScreenButton_2, ui->actionStopSharingButton_2};
    }
    return {page};
}

void OvelaClientMain::focusPageStart()
{
    if (!ui) {
        return;
    }
    TabChain::order(readingOrder());
    QWidget *page = ui->stackedWidget->currentWidget();
    // The receiver's mirror keeps the focus on its keyboard catcher, which
    // carries what is typed to the receiver.
    if (page == ui->page_mirror_preview) {
        return;
    }
    // Not into a window that is going away (a cast's start minimises it).
    if (mKeyboardOwner && !mKeyboardOwner->mayMoveFocus()) {
        return;
    }
    QWidget *first = TabChain::firstReachable(pageControls(page));
    if (!first) {
        first = TabChain::firstReachable({ui->stackedWidget_buttom});
    }
    if (first) {
        first->setFocus(Qt::TabFocusReason);
    }
}

bool OvelaClientMain::focusNextPrevChild(bool next)
{
    if (ui) {
        TabChain::order(readingOrder());
    }
    return QMainWindow::focusNextPrevChild(next);
}

void OvelaClientMain::announce(const QString &text)
{
    Announcement::tell(
        mMirrorBar && mMirrorBar->isVisible() ? static_cast<QWidget *>(mMirrorBar) : this, text);
}

void OvelaClientMain::announceStop()
{
    Announcement::notify(this, tr("Sharing stopped"));
}
