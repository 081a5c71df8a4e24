#pragma once

class QWidget;

// A plain widget that stands for a button (an item drawn from a few labels
// that reacts to a left mouse press, as the casting bar's are) is offered to
// assistive technology as a button with the press action. Doing the action
// presses the item as the mouse does: a left press and release at its centre,
// sent to the widget that lies there and travelling up as a click's do, so
// the item's own mouse handling decides what follows. A hidden or disabled
// item is not pressed, as it cannot be clicked either. Its accessible name is
// the widget's own.
//
// GUI thread only.
namespace AccessiblePressItem
{
// Marks `item`; an accessible interface made for it before is replaced.
void mark(QWidget *item);
bool isMarked(const QWidget *item);
} // namespace AccessiblePressItem
