#pragma once

#include <QTest>
#include <QWidget>

// A left click with the mouse on the centre of a shown widget, as a person
// presses it: the press and release go to the widget that lies on top there
// (a child label, or the widget itself) and travel up from it as Qt's own
// do. No checks and no test framework, so that the benches and the script
// loaded into the real client press the same way the tests do.
inline void pressCentre(QWidget *target)
{
    const QPoint centre = target->rect().center();
    QWidget *under = target->childAt(centre);
    if (!under || !under->isVisible()) {
        under = target;
    }
    QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier,
                      under == target ? centre : under->mapFrom(target, centre));
}
