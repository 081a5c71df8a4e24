#pragma once

#include "receiverview/receiverviewcontrols.h"

#include <QString>
#include <QWidget>

// The widget both receiver views are: it holds the view's
// ReceiverViewControls and hands the side toolbar's and the keyboard
// catcher's slots and the parts that owners and tests reach straight to
// them. The view makes the controls in its constructor. GUI thread only.
class ReceiverViewWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ReceiverViewWidget(QWidget *parent = nullptr);

    bool previewFlag() const { return mControls->previewFlag(); }
    desktop_eventhelper *eventHelper() const { return mControls->worker(); }
    desktop_preview_toolbar *toolbar() const { return mControls->toolbar(); }
    PreviewDrawWidget *drawLayer() const { return mControls->drawLayer(); }
    MyLineEdit *keyCatcher() const { return mControls->keyCatcher(); }
    QPushButton *fullScreenButton() const { return mControls->fullScreenButton(); }
    QPushButton *toolbarHandle() const { return mControls->handle(); }
    DialogPublic *messageDialog() const { return mControls->messageDialog(); }

public slots:
    void showToolBar();
    void hideToolBar();
    void showRightMenu();
    void hideRightMenu();
    void inputStringEvent(QString string);
    void keySendEvent(int code);

protected:
    ReceiverViewControls *mControls = nullptr; // a child: handle, toolbar, worker, dialog
};
