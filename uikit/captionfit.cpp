#include "uikit/captionfit.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

namespace CaptionFit
{
void growToFit(QPushButton *button)
{
    if (button->text().isEmpty()) {
        return;
    }
    // The style sheets (the button's own and the application's) decide the
    // padding and the font: both take effect at polish.
    button->ensurePolished();
    QStyleOptionButton option;
    option.initFrom(button);
    option.rect = QRect(QPoint(0, 0), button->size());
    option.text = button->text();
    const QRect room =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const QFontMetrics metrics = button->fontMetrics();
    const int neededWidth = metrics.horizontalAdvance(button->text());
    const int neededHeight = metrics.height();
    const int wider = qMax(0, neededWidth - room.width());
    const int taller = qMax(0, neededHeight - room.height());
    if (wider > 0 || taller > 0) {
        button->setFixedSize(button->width() + wider, button->height() + taller);
    }
}
} // namespace CaptionFit
