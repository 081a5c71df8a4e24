#pragma once

#include <atomic>

// Touch-back: whether input from the receiver is acted on at all. The main
// window sets it from "touch_back_enable" of settings.ini at start-up and
// whenever the user switches touch-back; remote input only reads it. True
// until the setting has been read.
extern std::atomic<bool> gTouchAble;

namespace InputSettings
{
// "touch_back_enable" of settings.ini, default "1"; read afresh. A value
// that is not a number reads as 0.
int getTouchBackEnable();
void setTouchBackEnable(int value);
// getTouchBackEnable() != 0.
bool isTouchBackEnabled();
// gTouchAble = isTouchBackEnabled().
void loadTouchAble();
} // namespace InputSettings
