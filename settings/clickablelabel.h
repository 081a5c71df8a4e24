#pragma once

#include <QLabel>

#include <cstdint>

// A label that reports a short left click: clicked() comes on the left
// button's release when it was pressed less than 300 ms before (by the tick
// clock, so its wrap is harmless). A longer hold and other buttons do
// nothing. GUI thread.
class ClickableLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ClickableLabel(QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    uint32_t m_pressTime = 0;
};
