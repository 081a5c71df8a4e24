#pragma once

#include <QDialog>

// The hotkey dialog. Its three signals report the global hotkeys (start or
// stop casting, pause, mute); this version grabs no keys yet, so they come
// only from tests. GUI thread only.
class DialogShortcut : public QDialog
{
    Q_OBJECT
public:
    explicit DialogShortcut(QWidget *parent = nullptr);

    // Nothing to refresh while the dialog has no rows.
    void updateUi();

signals:
    void signal_start_cast();
    void signal_pause_cast();
    void signal_mute();
};
