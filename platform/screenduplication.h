#pragma once

#include <QPoint>
#include <QRect>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Result codes of the duplication layer: the values of the DXGI results that
// the duplication grabber tells apart, so its log lines stay as they were.
namespace DuplicationResult
{
constexpr int32_t kOk = 0;
constexpr int32_t kAccessDenied = static_cast<int32_t>(0x80070005);
constexpr int32_t kInvalidCall = static_cast<int32_t>(0x887A0001);
constexpr int32_t kNotFound = static_cast<int32_t>(0x887A0002);
constexpr int32_t kMoreData = static_cast<int32_t>(0x887A0003);
constexpr int32_t kUnsupported = static_cast<int32_t>(0x887A0004);
constexpr int32_t kDeviceRemoved = static_cast<int32_t>(0x887A0005);
constexpr int32_t kDeviceReset = static_cast<int32_t>(0x887A0007);
constexpr int32_t kWaitTimeout = static_cast<int32_t>(0x887A0027);
} // namespace DuplicationResult

// Pixel formats of a duplicated surface (DXGI's numbers).
namespace DuplicationFormat
{
constexpr int kB8G8R8A8 = 87;
constexpr int kR16G16B16A16Float = 10;
constexpr int kR10G10B10A2 = 24;
} // namespace DuplicationFormat

struct DuplicationOutput {
    QRect desktopRect; // the output's place on the desktop
    int rotation = 1;  // 1 identity, 2 90°, 3 180°, 4 270°, 0 unspecified
    bool primary = false;
};

struct DuplicationPointerShape {
    int type = 0; // 1 monochrome, 2 colour, 4 masked colour
    int width = 0;
    int height = 0; // monochrome: both masks, twice the pointer's height
    int pitch = 0;
    QPoint hotSpot;
    std::vector<uint8_t> bytes; // colour: straight (not premultiplied) ARGB
};

// One acquired frame of one output. The surface is the output's unrotated
// picture: for 90° and 270° it is desktopRect's height wide and width high.
// data is a share of the memory the picture lies in (the capture's own
// shared segment, not a copy): it stays readable, unchanged, for as long as
// a share of it is held, whatever the duplication does meanwhile; the next
// acquire reads into other memory while this share is held.
struct DuplicationFrame {
    std::shared_ptr<uint8_t> data; // see above
    int pitch = 0;                 // bytes a row
    int width = 0;
    int height = 0;
    int format = DuplicationFormat::kB8G8R8A8;
    bool mouseUpdated = false; // position or visibility reported
    QPoint pointerPosition;    // the shape's top-left, relative to the output
    bool pointerVisible = false;
    bool shapeUpdated = false;
    DuplicationPointerShape shape; // when shapeUpdated
};

// Hands out a new picture of an output when the output has changed.
// Thread: the thread that made it, only. Nothing is logged here; the
// duplication grabber logs the codes it receives.
class ScreenDuplication
{
public:
    virtual ~ScreenDuplication();
    virtual int32_t initialize() = 0;
    // Every output that can be duplicated, in order.
    virtual std::vector<DuplicationOutput> outputs() = 0;
    // Waits at most timeoutMs for a change of the output; kWaitTimeout when
    // none came (the X11 back end hands out the unchanged picture instead).
    virtual int32_t acquireFrame(int output, int timeoutMs, DuplicationFrame *frame) = 0;
    virtual void releaseFrame(int output) = 0;

    static std::unique_ptr<ScreenDuplication> create();
    using Factory = std::function<std::unique_ptr<ScreenDuplication>()>;
    static void setFactory(Factory factory);
    // Whether the X11 back end can run (XDamage and the display are there).
    static bool isAvailable();
};

// XDamage tells whether an output changed; XShm reads it; XFixes gives the
// pointer shape. X delivers the root upright: every output has rotation 1.
// An output that did not change within the wait is read as it is: on X a
// still screen is not a failed capture. The pictures are the encoders': their
// fourth byte is what the server left there (nothing opaque is made of it).
std::unique_ptr<ScreenDuplication> createX11ScreenDuplication();
