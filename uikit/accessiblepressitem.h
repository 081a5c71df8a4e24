#pragma once

class QKeyEvent;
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

// Marks `item` as mark() does and lets the keyboard use it too: Tab (and a
// click) gives it the focus, a focus mark shows while it holds it, and
// Space, Return or Enter press it as the press action does (a held key
// presses once).
void markForKeyboard(QWidget *item);
bool takesKeyboard(const QWidget *item);

// Presses `item` as a click at its centre does; nothing for a hidden or
// disabled item.
void press(QWidget *item);
// Space, Return or Enter without a modifier: the keys that press the
// focused item (held down, only their first press counts).
bool isPressKey(const QKeyEvent *key);

// Offers `row`, the widget that holds a set of tabs, as their page tab list.
void markTabList(QWidget *row);
// Offers a marked item as a page tab, read as selected while `selected`;
// a change is told to assistive technology as a state change.
void setSelected(QWidget *item, bool selected);
// Offers a marked item as a check box, read as checked while `checked`; a
// change is told as a state change.
void setChecked(QWidget *item, bool checked);
} // namespace AccessiblePressItem
