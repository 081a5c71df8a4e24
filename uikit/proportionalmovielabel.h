#pragma once

#include <QLabel>

class QMovie;

// A label that plays a movie as large as fits its rectangle without changing
// the movie's proportions, centred: a round picture stays round whatever
// shape the layout gives the label (a label's scaled contents stretch the
// frames to its rectangle). Its size hints stay those of a label with the
// movie, so the layout gives it the room it always had.
//
// GUI thread only.
class ProportionalMovieLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ProportionalMovieLabel(QWidget *parent = nullptr);

    // Shows `movie` (not owned, as QLabel::setMovie) fitted to the label.
    void setFittedMovie(QMovie *movie);
    // Where the current frame is drawn at the label's present size.
    QRect frameRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
