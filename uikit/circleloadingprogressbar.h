#pragma once

#include <QWidget>

class QLabel;
class QMovie;

// A row with the animated loader picture and a bold white caption
// ("Loading..." until setText) that tells the user to wait. The animation
// runs for the widget's life.
class CircleLoadingProgressBar : public QWidget
{
    Q_OBJECT
public:
    explicit CircleLoadingProgressBar(QWidget *parent = nullptr);

    void setText(const QString &text);

private:
    QLabel *m_animationLabel = nullptr;
    QLabel *m_textLabel = nullptr;
    QMovie *m_movie = nullptr;
};
