#pragma once

class QString;
class QWidget;

// Tells assistive technology of a change a person must know of that moves
// no focus (a cast paused by a hotkey while another program has the
// keyboard): `text` becomes the accessible description of `speaker` and an
// alert is raised on it, which a screen reader speaks whatever has the
// focus.
//
// GUI thread only.
namespace Announcement
{
void tell(QWidget *speaker, const QString &text);
} // namespace Announcement
