#pragma once

#include <QString>

class QWidget;

// Styles `widget` (selected by its object name) with a background colour and
// corners rounded by `radius` design pixels at the current UI scale factor,
// for example QWidget#panel{background:#FFFFFF;border-radius:8px;}, and
// returns that style sheet. GUI thread.
QString applyRoundedBackground(QWidget *widget, float radius, const QString &colour);
