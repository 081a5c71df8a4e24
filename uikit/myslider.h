#pragma once

#include <QSlider>

// The toolkit's slider, except that a left-button press anywhere on it moves
// the value straight to the pressed position (over the whole widget, the
// handle's own length ignored) and then starts the usual drag of the handle.
class MySlider : public QSlider
{
    Q_OBJECT
public:
    explicit MySlider(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
