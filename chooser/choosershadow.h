#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QGraphicsEffect>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QTimer>

class QWidget;

// The chooser's drop shadow: a blurred halo, in one colour, round everything
// the chooser shows (its entries, their pictures and titles, the mode
// buttons).
//
// Qt's drop shadow renders the whole chooser into a new picture and blurs it
// at every paint, even one that only redraws one entry's live picture: on a
// large screen that held the window's thread for hundreds of milliseconds
// while the list filled. This one keeps its shadow between paints and draws
// the chooser itself directly: the shadow is taken again when the chooser's
// size changes at once, and after contentChanged() (entries came, went or
// moved) or once it is older than kMaxAgeMs, at most once every kRetakeMs.
// Between two takes the halo may lag what it surrounds by that long.
//
// GUI thread only, as every graphics effect.
class ChooserShadow : public QGraphicsEffect
{
    Q_OBJECT
public:
    static constexpr int kRetakeMs = 250;
    static constexpr int kMaxAgeMs = 2000;

    // Put on `widget` at once; the widget owns it.
    ChooserShadow(QWidget *widget, const QColor &color, qreal blurRadius);

    QColor color() const { return m_color; }
    qreal blurRadius() const { return m_blurRadius; }
    // How often the shadow was taken (rendered and blurred) so far.
    int shadowsTaken() const { return m_taken; }

    QRectF boundingRectFor(const QRectF &rect) const override;

public slots:
    // What the chooser shows changed its shape or place: the shadow follows.
    void contentChanged();

protected:
    void draw(QPainter *painter) override;

private:
    void takeShadow();

    QPointer<QWidget> m_widget;
    QColor m_color;
    qreal m_blurRadius;
    QImage m_shadow;
    QRectF m_shadowArea; // where it goes, in the chooser's coordinates
    bool m_stale = true;
    int m_taken = 0;
    QElapsedTimer m_sinceTaken;
    QTimer m_retake;
};
