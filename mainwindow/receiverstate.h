#pragma once

#include "core/castmode.h"

#include <QString>

// What the receiver reports, by the numbers it sends (any other number it
// sends is kept as it came and matches no name); its rule for casting is
// CastMode (core/castmode.h).
// Its rule for the TV mirror.
enum class MirrorMode : short {
    Unknown = -1,
    Disabled = 0,
    Touch = 1,
    ViewOnly = 2,
    NeedsPermission = 3,
};
// Its screen recorder: any number but 0 leaves it free for the TV mirror.
enum class HardCodeState : short { Unknown = -1, RecorderBusy = 0 };
// Which of the receiver products it is (from its server information).
enum class ProductType : short {
    Unknown = -1,
    PartnerTvDuv = 0,
    PartnerTvZad = 1,
    Lite = 2,
    Basic = 3,
    PartnerFlavour = 4,
};

// What the connected receiver has told the client about itself (its
// moderator reports and the connect's attributes); reset for every
// connection. The 16-bit fields hold -1 until the receiver reports them.
// (The exclusive device address is the window's mExclusiveDeviceIp.)
struct ReceiverState {
    CastMode castMode = CastMode::Unknown;
    MirrorMode mirrorMode = MirrorMode::Unknown;
    short multiScreen = -1; // clients the receiver shows at once
    short castState = -1;   // 2: this client is shown full screen
    HardCodeState hardCodeState = HardCodeState::Unknown;
    short isProVersion = 1;
    bool isModeratorPro = false;
    bool isPreviewV2 = false;
    bool isWindows = false;
    short rotation = 0;
    ProductType productType = ProductType::Unknown;
    bool supportMirror = true;
    bool supportDualScreen = false;
    bool safeMode = false;
    bool mirrorControl = false;
};
