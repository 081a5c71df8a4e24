#pragma once

#include <QWidget>

// A plain widget that records, when it is created, the screen it is on and
// its size, and swallows mouse moves so they never reach its parent. The kit's
// combo box reads the screen number of its VWidget parent. GUI thread only.
class VWidget : public QWidget
{
    Q_OBJECT
public:
    explicit VWidget(QWidget *parent = nullptr);

    // The screen number at construction (0 is the primary).
    int screenNumber() const { return m_screenNumber; }
    int createdWidth() const { return m_width; }
    int createdHeight() const { return m_height; }

protected:
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    int m_screenNumber = 0;
    int m_width = 0;
    int m_height = 0;
};
