/*
 * Paints the movie's current frame itself, scaled into the rectangle that frameRect computes anew
 * for each paint.
 */
#include "uikit/proportionalmovielabel.h"

#include <QMovie>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

ProportionalMovieLabel::ProportionalMovieLabel(QWidget *parent) : QLabel(parent)
{
    // Every frame repaints the whole label: the frame lies elsewhere in it
    // than where QLabel would put an unscaled one.
    setScaledContents(true);
}

void ProportionalMovieLabel::setFittedMovie(QMovie *movie)
{
    setMovie(movie);
    if (movie) {
        connect(movie, &QMovie::frameChanged, this, [this] { update(); });
    }
}

// A 100 by 100 frame in a 300 by 200 area becomes 200 by 200, starting 50 pixels in. Without a
// movie, a frame or room the result is empty and paintEvent draws no picture.
QRect ProportionalMovieLabel::frameRect() const
{
    const QMovie *shown = movie();
    const QRect area = contentsRect();
    if (!shown || area.isEmpty()) {
        return QRect();
    }
    const QPixmap frame = shown->currentPixmap();
    if (frame.isNull()) {
        return QRect();
    }
    const QSize size = frame.size().scaled(area.size(), Qt::KeepAspectRatio);
    return QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, size, area);
}

void ProportionalMovieLabel::paintEvent(QPaintEvent *event)
{
    if (!movie()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    // QLabel's own painting is skipped here, so the border has to be drawn explicitly.
    drawFrame(&painter);
    const QRect target = frameRect();
    if (target.isEmpty()) {
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, movie()->currentPixmap());
}
