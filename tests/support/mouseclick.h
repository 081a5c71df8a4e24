#pragma once

#include "tests/support/centreclick.h"

#include <QWidget>

#include <gtest/gtest.h>

// A left click with the mouse on the centre of a shown widget, as a person
// presses it: the press and release go to the widget that lies on top there
// (a child label, or the widget itself) and travel up from it as Qt's own
// do. Unlike QAbstractButton::click() it passes through the widget's mouse
// handling (enabled state, hit area). A missing or hidden widget is a test
// failure, and nothing is pressed.
inline bool clickWithMouse(QWidget *target)
{
    if (!target) {
        ADD_FAILURE() << "the widget to press was not found";
        return false;
    }
    if (!target->isVisible()) {
        ADD_FAILURE() << "the widget to press is not shown: " << target->objectName().toStdString();
        return false;
    }
    pressCentre(target);
    return true;
}
