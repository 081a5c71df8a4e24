#pragma once

#include <QStackedWidget>
#include <QTimer>
#include <QVariant>

class QVariantAnimation;

// A stacked widget whose change to the next page slides: the outgoing page
// leaves to the left while the incoming one follows from the right. It can
// also turn its pages on a timer, like a carousel, and follows horizontal
// swipes of the mouse (immediate, without a slide). GUI thread only.
class QAnimationStackedWidget : public QStackedWidget
{
    Q_OBJECT
public:
    explicit QAnimationStackedWidget(QWidget *parent = nullptr);
    ~QAnimationStackedWidget() override;

    bool isAnimating() const;

public slots:
    void valueChanged_slot(QVariant value);
    void animationFinished();
    // Slides to the following page, wrapping to the first; ignored while a
    // slide runs and without pages.
    void next();
    void forward();
    void ChangeCurrentIndex(int index);
    // Turns the pages every `time` ms. Each call adds one more connection of
    // the timer to the page turn.
    void setIntervalChange(int time);
    void setIntervalChange();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private slots:
    void advancePage();

private:
    QVariantAnimation *m_animation = nullptr;
    int m_duration = 400;
    bool m_animating = false;
    QVariant m_currentValue;
    int m_pageCount = 0;
    int m_nextIndex = 0;
    QTimer m_pageTimer;
};
