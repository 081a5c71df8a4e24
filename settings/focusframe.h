#pragma once

#include <QPointer>
#include <QWidget>

// The focus mark of one window whose items are pictures and plain rows that
// draw none of their own: a frame drawn around whichever of the window's
// keyboard-reachable widgets holds the focus, following it as it moves. A
// child of the window above its other children; the mouse goes through it
// and it never takes the focus. GUI thread only.
class FocusFrame : public QWidget
{
    Q_OBJECT
public:
    explicit FocusFrame(QWidget *window);

    // The widget it frames now; null while none of the window's has the focus.
    QWidget *framed() const { return m_target; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow(QWidget *focused);
    void place();

    QWidget *m_window;
    QPointer<QWidget> m_target;
};
