#pragma once

#include <QWidget>

class QTimer;

// A drawn busy indicator: a blue arc of 240 degrees that turns clockwise by
// 30 degrees every 80 ms (a full turn in 960 ms) over a transparent
// background.
class LoadingRotateWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LoadingRotateWidget(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private slots:
    void step();

private:
    int m_angle = 0;
    QTimer *m_timer = nullptr;
};
