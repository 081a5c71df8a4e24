#pragma once

class QWidget;

// A visible mark on a control while it holds the keyboard focus: a rounded
// outline, dark blue with a white inner line, so that it shows on the light
// pages, on a lit tile and on the casting bar's dark items alike. The mark is
// drawn over the control and never takes a click, and it stays out of the
// accessible tree (it is a focus frame to assistive technology, which
// leaves those out). Kept up as the control is resized.
//
// GUI thread only.
namespace FocusMark
{
// Installs the mark on `control` once; a second call does nothing.
void install(QWidget *control);
bool isInstalled(const QWidget *control);
// The mark's own widget while the control has the focus, else null: for a
// test's look at what a person sees.
const QWidget *shownMark(const QWidget *control);
} // namespace FocusMark
