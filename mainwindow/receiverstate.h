#pragma once

#include <QString>

// What the connected receiver has told the client about itself (its
// moderator reports and the connect's attributes); reset for every
// connection. The 16-bit fields hold -1 until the receiver reports them.
// (The exclusive device address is the window's mExclusiveDeviceIp.)
struct ReceiverState {
    short castMode = -1;      // 0 disabled, 1 free, 2 needs permission
    short mirrorMode = -1;    // TV mirror: 0 disabled, 1 touch, 2 view only, 3 needs permission
    short multiScreen = -1;   // clients the receiver shows at once
    short castState = -1;     // 2: this client is shown full screen
    short hardCodeState = -1; // 0: the receiver's screen recorder is busy
    short isProVersion = 1;
    bool isModeratorPro = false;
    bool isPreviewV2 = false;
    bool isWindows = false;
    short rotation = 0;
    short productType = -1;
    bool supportMirror = true;
    bool supportDualScreen = false;
    bool safeMode = false;
    bool mirrorControl = false;
};
