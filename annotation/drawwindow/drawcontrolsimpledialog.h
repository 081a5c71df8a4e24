#pragma once

#include <QColor>
#include <QDialog>
#include <QPoint>
#include <QSize>

#include <memory>

class DrawControlSimpleDialogTool;
class QPropertyAnimation;

namespace Ui
{
class DrawControlSimpleDialog;
}

// The compact pen strip of the simple draw window: a drag handle and a dark
// strip with pen, clear, save and hide buttons. The pen button slides the
// colour and size picker (which the strip creates and owns) open and shut; a
// choice leaves the strip as SignalColor or SignalValue (a width in pixels).
// A press on the handle shrinks the strip to the handle and hides the picker;
// the release grows it back in 200 ms. A frameless, always-on-top tool window
// whose parent is the draw window. Escape does nothing. GUI thread only.
class DrawControlSimpleDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DrawControlSimpleDialog(QWidget *parent);
    ~DrawControlSimpleDialog() override;

    void hidePicker();

signals:
    void StartAnimation(QPoint position);
    void MoveSignal(QPoint position);
    void SignalClear();
    void SignalColor(QColor color);
    void SignalValue(int width);
    void SignalClose();

public slots:
    void on_btn_pen_clicked();
    void SizeButtonJudge(int id);
    void ColorButtonJudge(int id, QString name);
    void on_btn_clear_clicked();
    void on_btn_hide_clicked();
    void on_btn_save_clicked();
    void AnimationResizeToMin();
    void AnimationResizeToNormal();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void reject() override;

private:
    std::unique_ptr<Ui::DrawControlSimpleDialog> ui;
    QWidget *m_drawWindow = nullptr;
    int m_dragOffsetX = 0;
    int m_dragOffsetY = 0;
    DrawControlSimpleDialogTool *m_picker = nullptr;
    QSize m_minimumSize{-1, -1};
    QSize m_normalSize{-1, -1};
    QPropertyAnimation *m_growAnimation = nullptr;
};
