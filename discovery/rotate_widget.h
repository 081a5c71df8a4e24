#pragma once

#include <QPixmap>
#include <QTimer>
#include <QWidget>

// The spinner of the connecting dialog: ":/res/ui/loading.png" fitted to the
// widget and turned 10 degrees at every paint, repainted every 20 ms. Every
// spinner of the process shares one angle, so two visible spinners turn
// together. A missing image draws nothing. GUI thread only.
class Rotate_Widget : public QWidget
{
    Q_OBJECT
public:
    explicit Rotate_Widget(QWidget *parent = nullptr);

    // The shared angle in degrees, 0 to 350.
    static int angle();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPixmap m_picture;
    QTimer *m_timer = nullptr;
};
