#pragma once

class QLabel;

// Registers the receiver views' pictures (":/res/...", ":/Norvane/...").
// They are packed into this static library, whose resource initialiser the
// linker would otherwise drop; every view and bar calls this in its
// constructor. Idempotent and thread-safe.
void initViewResources();

// The bars' scale, read once per bar: primary width over 1920, or over 1080
// when the screen is taller than wide.
double viewBarScale();

// A caption's pixel size and weight (QFont's 50 normal, 75 bold).
void setBarFont(QLabel *label, int pixelSize, int weight);
