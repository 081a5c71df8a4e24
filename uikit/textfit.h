#pragma once

#include <QString>

class QFontMetrics;
class QLabel;

// Text from outside (a receiver's name, a file it offers) shown in a card's
// column of fixed width. Qt wraps a label's text only where it may break a
// line, so a name without a blank is as wide as it is long and widens the
// card past its screen; and a very long text makes it taller than the
// screen. These keep it inside the column. GUI thread (font metrics).
namespace TextFit
{
// A column's width or a row's height in pixels: `part` of `whole` (the
// layout's stretches) of the card inside its shadow margins
// (DialogCard::kInset on each side), less a little for the layout's
// rounding.
int share(int windowExtent, int part, int whole);

// Line feeds, tabs and the other control characters as blanks: what a
// person cannot see in a name.
QString withVisibleBlanks(const QString &text);

// The text as it stands when it fits `width` on one line, else cut in its
// middle to fit.
QString elideMiddle(const QString &text, const QFontMetrics &metrics, int width);

// The text with a break allowed (a zero-width space) wherever a run without
// one would be wider than `width`, and cut in its middle when its lines
// would be more than `lines` (`*cut` says which).
QString fitColumn(const QString &text, const QFontMetrics &metrics, int width, int lines,
                  bool *cut = nullptr);

// A tool tip that shows `text` whole as it stands (escaped, never read as
// markup), with room to wrap however long its runs.
QString wholeTextTip(const QString &text);

// The label's tool tip shows `whole` when what it shows was `cut`, and its
// accessible name always does.
void describeWhole(QLabel *label, const QString &whole, bool cut);

// A plain-text label showing `text` fitted to `width` and `lines` of its
// font; its tool tip shows the text whole when it was cut, and its
// accessible name always does.
void showFitted(QLabel *label, const QString &text, int width, int lines);
} // namespace TextFit
