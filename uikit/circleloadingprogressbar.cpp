/*
 * Shows an animation with a caption to its right, the pair kept centred by equal stretches on both
 * sides. The animation starts on construction, and setText() changes only the caption.
 */
#include "uikit/circleloadingprogressbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>

CircleLoadingProgressBar::CircleLoadingProgressBar(QWidget *parent)
    : QWidget(parent), m_animationLabel(new QLabel(this)), m_textLabel(new QLabel(this)),
      m_movie(new QMovie(QStringLiteral(":/res/loader.gif"), QByteArray(), this))
{
    auto *layout = new QHBoxLayout(this);
    layout->addStretch();
    layout->addWidget(m_animationLabel, 0, Qt::AlignHCenter);
    layout->addWidget(m_textLabel, 0, Qt::AlignHCenter);
    layout->addStretch();
    m_animationLabel->setObjectName(QStringLiteral("label_animation"));
    // The label does not take ownership of the movie, which is why the movie is parented to this
    // widget.
    m_animationLabel->setMovie(m_movie);
    m_movie->start();
    m_textLabel->setObjectName(QStringLiteral("label_text"));
    m_textLabel->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold; color: white"));
    // Without a loaded translation, tr() returns the key itself as the caption.
    m_textLabel->setText(tr("str_loading"));
}

void CircleLoadingProgressBar::setText(const QString &text)
{
    m_textLabel->setText(text);
}
