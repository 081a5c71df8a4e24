#pragma once

#include <QLabel>
#include <QPixmap>

// A label that shows a picture as large as fits its rectangle without
// changing the picture's proportions, centred, whatever shape the layout
// gives the label (a style sheet's border image would stretch it to the
// rectangle). The picture does not take part in the label's size hints, so
// the layout's stretch factors alone size it, as they size an empty label.
//
// GUI thread only.
class ProportionalPictureLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ProportionalPictureLabel(QWidget *parent = nullptr);

    void setPicture(const QPixmap &picture);
    const QPixmap &picture() const { return m_picture; }
    // Where the picture is drawn at the label's present size.
    QRect pictureRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
};
