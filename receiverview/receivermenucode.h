#pragma once

// What the receiver views' bars report through onMenuClicked(int hint): one
// number a button, and the view that owns the bar does the work.
namespace ReceiverMenuCode
{
enum : int {
    Back = 1,
    Home = 2,
    HideToolbar = 4,
    DrawOn = 8,
    DrawOff = 16,
    ClearDrawing = 32,
    Restore = 64, // also leaves the TV-mirror view's full screen
    Stop = 128,
};
} // namespace ReceiverMenuCode

// The receiver's key codes for its own Back and Home keys (KEYEVENT).
namespace ReceiverKeyCode
{
enum : int {
    Home = 3,
    Back = 4,
};
} // namespace ReceiverKeyCode
