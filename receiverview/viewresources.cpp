/*
 * Shared set-up for the receiver views: registers their pictures once, passes on the screen scale
 * and styles captions.
 */
#include "receiverview/viewresources.h"

#include "core/screenmetrics.h"

#include <QLabel>

#include <mutex>

void initViewResources()
{
    static std::once_flag once;
    // Q_INIT_RESOURCE must be used outside any namespace.
    std::call_once(once, [] { Q_INIT_RESOURCE(receiverview); });
}

double viewBarScale()
{
    return ScreenMetrics::uiScaleFactor();
}

void setBarFont(QLabel *label, int pixelSize, int weight)
{
    QFont font = label->font();
    font.setFamily(QStringLiteral("Microsoft YaHei UI"));
    // QFont accepts only pixel sizes above zero, hence the floor of 1.
    font.setPixelSize(qMax(1, pixelSize));
    font.setWeight(weight);
    label->setFont(font);
}
