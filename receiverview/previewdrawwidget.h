#pragma once

#include <QWidget>

namespace Ui
{
class PreviewDrawWidget;
}
class ScribbleAreaV1;
class desktop_eventhelper;

// The drawing layer a receiver view lays over its picture: a canvas that
// fills it (ScribbleAreaV1) under a pencil cursor. The view shows it for Draw
// on and hides it for Draw off; every resize wipes the local drawing, which
// the receiver is not told. GUI thread only.
class PreviewDrawWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PreviewDrawWidget(QWidget *parent = nullptr);
    ~PreviewDrawWidget() override;

    // Not owned; set when a preview starts.
    void setCommandSender(desktop_eventhelper *sender);
    desktop_eventhelper *commandSender() const { return m_sender; }
    // Wipes the canvas and, with a sender, the receiver's drawing too.
    void clearDrawing();
    // Hides the layer and wipes the canvas; the receiver is not told.
    void hideDrawing();
    // hideDrawing() and the sender dropped (a preview stops).
    void resetDrawing();

    ScribbleAreaV1 *canvas() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Ui::PreviewDrawWidget *ui;
    desktop_eventhelper *m_sender = nullptr;
};
