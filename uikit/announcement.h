#pragma once

class QString;
class QWidget;

// Tells assistive technology of a change a person must know of that moves
// no focus (a cast paused by a hotkey while another program has the
// keyboard, Pause on the casting bar becoming Resume). Qt 5's AT-SPI bridge
// drops alerts and sends a name or description change without its text, so
// neither reaches a screen reader; what does is a notification that shows:
// a screen reader speaks it with its name whatever has the focus. `text`
// becomes the name of a small notification in `speaker`'s window, shown
// now, and the accessible description of `speaker` (read with the window
// when it becomes active later, as the main window minimised by a pause
// is).
// The description is cleared and the notification hidden some seconds
// later, so that a later visit does not read a stale change. An alert is still raised on `speaker`
// for in-process observers.
//
// GUI thread only.
namespace Announcement
{
void tell(QWidget *speaker, const QString &text);
// The notification alone, for a change after which `speaker`'s window
// takes the keyboard (a cast's stop): the window read as it activates
// would say the text a second time.
void notify(QWidget *speaker, const QString &text);
// The notification that speaks for `window`; null before the first tell.
QWidget *notice(QWidget *window);
// How long a told text stays before it is cleared.
constexpr int kClearMs = 10000;
} // namespace Announcement
