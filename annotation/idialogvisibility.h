#pragma once

class QWidget;

// The open and close steps of a window that others open and close through a
// signal of its own (the annotation overlay).
class IDialogVisibility
{
public:
    virtual ~IDialogVisibility() = default;
    // true: the window is about to open; false: it is about to close.
    virtual void on_dialog_visibility_change(bool visiable) = 0;
    virtual void set_main_pos_ptr(QWidget *main) = 0;
};
