// The duplication grabber: its fall-back rules and copy/blend tables through
// the fake duplication layer, and the XDamage back end on a private Xvfb.

#include "capture/desktop_dxgicapture.h"
#include "capture/duplicationmanager.h"
#include "platform/screenduplication.h"
#include "tests/capture/xscene.h"
#include "tests/support/platformfakes.h"
#include "tests/support/skipunlessci.h"
#include "tests/support/testrunner.h"
#include "tests/support/xvfbserver.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace
{

using Step = FakeScreenDuplication::Step;

// Builds an output whose surface is tightly packed, one 32-bit value per pixel and as large as its
// desktop rectangle. The width is widened before the multiplication, so the product is computed as
// size_t.
FakeScreenDuplication::Output solidOutput(const QRect &rect, bool primary, uint32_t value)
{
    FakeScreenDuplication::Output output;
    output.output.desktopRect = rect;
    output.output.primary = primary;
    output.surfaceWidth = rect.width();
    output.surfaceHeight = rect.height();
    output.surface.assign(static_cast<size_t>(rect.width()) * rect.height(), value);
    return output;
}

// A scripted acquire that ends with this result code; the other fields keep the defaults of Step.
Step failure(int32_t result)
{
    Step step;
    step.result = result;
    return step;
}

// The fake topology and the fake duplication layer describe the same 16 x 8 primary screen. Both
// are set up before a test body builds its grabber and, being fixture members, are still there
// when that grabber is destroyed.
class DuplicationGrabberTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_topology.m_monitors.append(
            DisplayMonitor{"screen", "screen", "screen", QRect(0, 0, 16, 8), true, true});
        m_fake.script->outputs.push_back(solidOutput(QRect(0, 0, 16, 8), true, 0xFF112233));
    }
    FakeDisplayTopology m_topology;
    FakeScreenDuplication::Installed m_fake;
};

// The first grab returns null but already sets the buffer size, 16 * 8 * 4 = 512 bytes. The second
// one hands out pixels; the one checked, (15, 7), is the last of the frame, so a short copy would
// show.
TEST_F(DuplicationGrabberTest, FirstGoodFrameIsSwallowed)
{
    desktop_dxgicapture grabber(0);
    EXPECT_EQ(grabber.mode(), 1);
    EXPECT_EQ(grabber.bufferSize(), 0);
    EXPECT_EQ(grabber.grab(), nullptr);
    EXPECT_EQ(grabber.bufferSize(), 16 * 8 * 4);
    uint8_t *frame = grabber.grab();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(framePixel(frame, 16, 15, 7), 0x112233u);
}

TEST_F(DuplicationGrabberTest, TimeoutsRepeatThePreviousFrameThenFallBackForGood)
{
    // The fall-back grabber copies from a real X screen, so the fake layer alone is not enough
    // here.
    const QString display = XScene::sharedDisplay();
    if (display.isEmpty()) {
        KIVRUN_SKIP_UNLESS_CI("no X display for the fall-back grabber");
    }
    desktop_dxgicapture grabber(0);
    grabber.setDrawCursor(false);
    ASSERT_EQ(grabber.grab(), nullptr);
    uint8_t *good = grabber.grab();
    ASSERT_NE(good, nullptr);
    auto &steps = m_fake.script->steps;
    // Timeouts at 0 and 2, refusals at 1 and 3: the two codes count towards the same run of
    // failures.
    for (int i = 0; i < 4; ++i) {
        steps.push_back(
            failure(i % 2 ? DuplicationResult::kAccessDenied : DuplicationResult::kWaitTimeout));
    }
    // Three failures in a row still give the last good frame, by the same pointer.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(grabber.grab(), good);
    }
    // Read after the third failure. The fourth grab still asks duplication once, hence + 1 below,
    // and the grab after it leaves the count as it is.
    const int acquiresBefore = m_fake.script->acquires;
    uint8_t *fallback = grabber.grab(); // the fourth failure in a row
    ASSERT_NE(fallback, nullptr);
    EXPECT_NE(fallback, good);
    EXPECT_EQ(m_fake.script->acquires, acquiresBefore + 1);
    // For good: duplication is never asked again.
    EXPECT_EQ(grabber.grab(), fallback);
    EXPECT_EQ(m_fake.script->acquires, acquiresBefore + 1);
}

// Five failures here, but at most three in a row, because the success in third place starts the
// count again. Without that reset the fifth step would be the fourth failure and switch to the
// fall-back.
TEST_F(DuplicationGrabberTest, ASuccessBetweenFailuresResetsTheCount)
{
    desktop_dxgicapture grabber(0);
    ASSERT_EQ(grabber.grab(), nullptr);
    auto &steps = m_fake.script->steps;
    steps = {failure(DuplicationResult::kWaitTimeout),
             failure(DuplicationResult::kWaitTimeout),
             Step(),
             failure(DuplicationResult::kWaitTimeout),
             failure(DuplicationResult::kWaitTimeout),
             failure(DuplicationResult::kWaitTimeout)};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(grabber.grab(), grabber.buffer());
    }
    // One acquire for the swallowed frame and one for each of the six steps. Had the grabber
    // fallen back at the fifth step, the sixth would not have been acquired and the total would be
    // 6.
    EXPECT_EQ(m_fake.script->acquires, 7);
}

TEST_F(DuplicationGrabberTest, WideColourFormatsFallBackOnTheFirstFrame)
{
    const QString display = XScene::sharedDisplay();
    if (display.isEmpty()) {
        KIVRUN_SKIP_UNLESS_CI("no X display for the fall-back grabber");
    }
    // A new grabber for each format, because falling back is final for a grabber.
    for (int format : {DuplicationFormat::kR16G16B16A16Float, DuplicationFormat::kR10G10B10A2}) {
        SCOPED_TRACE(format);
        m_fake.script->outputs[0].format = format;
        desktop_dxgicapture grabber(0);
        // Two grabs follow but one acquire is expected: the first grab sees the format and
        // switches at once, without waiting for four failures, and the second goes straight to the
        // screen copy.
        const int before = m_fake.script->acquires;
        EXPECT_NE(grabber.grab(), nullptr); // the screen copy grabber's frame
        grabber.grab();
        EXPECT_EQ(m_fake.script->acquires, before + 1);
    }
}

// An error that is neither a timeout nor a refusal costs one null frame and one new creation. The
// next grab gives a picture right away: the swallowing of the first good frame is not repeated
// after a rebuild.
TEST_F(DuplicationGrabberTest, OtherErrorsRebuildTheManagerAndSkipTheFrame)
{
    desktop_dxgicapture grabber(0);
    ASSERT_EQ(grabber.grab(), nullptr);
    // Read after the first grab, so the creation made for the grabber's start is not counted as
    // the rebuild.
    const int creations = m_fake.script->creations;
    m_fake.script->steps.push_back(failure(DuplicationResult::kDeviceRemoved));
    EXPECT_EQ(grabber.grab(), nullptr);
    EXPECT_NE(grabber.grab(), nullptr);
    EXPECT_EQ(m_fake.script->creations, creations + 1);
}

// The size becomes known with an acquired frame, so without an output it stays 0 after a grab.
TEST_F(DuplicationGrabberTest, NoOutputMeansNoFrameAndNoSize)
{
    m_fake.script->outputs.clear();
    desktop_dxgicapture grabber(0);
    EXPECT_EQ(grabber.grab(), nullptr);
    EXPECT_EQ(grabber.bufferSize(), 0);
}

TEST(DuplicationNames, KnownAndUnknownCodes)
{
    EXPECT_STREQ(dxgiErrorName(DuplicationResult::kWaitTimeout), "DXGI_ERROR_WAIT_TIMEOUT");
    EXPECT_STREQ(dxgiErrorName(DuplicationResult::kAccessDenied), "E_ACCESSDENIED");
    // The constant is above the int32_t maximum, so the cast turns it into the negative value such
    // result codes have. A code without a name of its own gives "UNKNOWN" and not null.
    EXPECT_STREQ(dxgiErrorName(static_cast<int32_t>(0x887A0002)), "UNKNOWN");
}

// A W x H output whose unrotated surface holds its row and column numbers.
TEST(DuplicationRotation, EachRotationReadsTheTablesSourcePixel)
{
    // Width and height differ so that a mix-up of the axes shows. Rotations 2 and 4 read a surface
    // with its sides swapped, 3 wide and 5 high.
    const int W = 5;
    const int H = 3;
    struct Case {
        int rotation;
        int surfaceWidth, surfaceHeight;
    } cases[] = {{1, W, H}, {2, H, W}, {3, W, H}, {4, H, W}, {0, W, H}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rotation);
        std::vector<uint32_t> surface(static_cast<size_t>(c.surfaceWidth) * c.surfaceHeight);
        for (int r = 0; r < c.surfaceHeight; ++r) {
            for (int col = 0; col < c.surfaceWidth; ++col) {
                // Each pixel names its own place: row 2, column 4 holds 0x0204.
                surface[static_cast<size_t>(r) * c.surfaceWidth + col] = (r << 8) | col;
            }
        }
        // The filler marks pixels that were not written. Rotation 0 has no case in the switch
        // below, so the filler is expected everywhere: an unknown rotation must leave the frame
        // alone.
        std::vector<uint32_t> frame(W * H, 0xDEADBEEF);
        // The source pitch is in bytes, hence * 4, while the frame's is passed as W, in pixels.
        DuplicationManager::copyRotated(reinterpret_cast<const uint8_t *>(surface.data()),
                                        c.surfaceWidth * 4, c.rotation, W, H, frame.data(), W, 0, 0,
                                        H);
        for (int i = 0; i < H; ++i) {
            for (int j = 0; j < W; ++j) {
                uint32_t expected = 0xDEADBEEF;
                // The frame's top left pixel (i = 0, j = 0) comes from row 0, column 0 for
                // rotation 1; row 4, column 0 (0x0400) for 2; row 2, column 4 (0x0204) for 3; and
                // row 0, column 2 (0x0002) for 4.
                switch (c.rotation) {
                case 1:
                    expected = (i << 8) | j;
                    break;
                case 2:
                    expected = ((W - 1 - j) << 8) | i;
                    break;
                case 3:
                    expected = ((H - 1 - i) << 8) | (W - 1 - j);
                    break;
                case 4:
                    expected = (j << 8) | (H - 1 - i);
                    break;
                }
                EXPECT_EQ(frame[static_cast<size_t>(i) * W + j], expected) << i << "," << j;
            }
        }
    }
}

// Two 8 x 8 outputs side by side in different greys, so a pixel tells which output it came from.
// The mode given to DuplicationManager picks them: 1 the first, 2 the second, 3 both together.
class DuplicationBlendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_fake.script->outputs.push_back(solidOutput(QRect(0, 0, 8, 8), true, 0xFF808080));
        m_fake.script->outputs.push_back(solidOutput(QRect(8, 0, 8, 8), false, 0xFF404040));
    }
    // One frame of mode 1 with this pointer step.
    std::vector<uint32_t> frameWith(DuplicationManager &manager, const Step &step)
    {
        m_fake.script->steps.push_back(step);
        // Starts at zero, a value neither output holds, so pixels left unwritten stand out.
        std::vector<uint32_t> frame(64, 0);
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
        EXPECT_EQ(manager.GetOutputBits(frame.data(), QRect(0, 0, 8, 8)), 0);
        return frame;
    }
    FakeScreenDuplication::Installed m_fake;
};

// A step that brings both a new position and a new shape. The tests use type 1 for monochrome, 2
// for colour and 4 for masked colour; the pitch is the length of a shape row in bytes.
Step pointerAt(int x, int y, int type, int width, int height, int pitch, std::vector<uint8_t> bytes)
{
    Step step;
    step.mouseUpdated = true;
    step.pointerPosition = QPoint(x, y);
    step.shapeUpdated = true;
    step.shape.type = type;
    step.shape.width = width;
    step.shape.height = height;
    step.shape.pitch = pitch;
    step.shape.bytes = std::move(bytes);
    return step;
}

// One upright output that is the whole frame is not copied: the frame is its
// picture, with the pointer drawn into it. Two outputs are put together in
// the caller's buffer.
TEST_F(DuplicationBlendTest, AWholeFrameOutputIsHandedOutInPlaceWithThePointer)
{
    DuplicationManager manager(1);
    std::vector<uint8_t> red(4);
    const uint32_t redPixel = 0xFFFF0000;
    std::memcpy(red.data(), &redPixel, 4);
    m_fake.script->steps.push_back(pointerAt(3, 3, 2, 1, 1, 4, red));
    std::vector<uint32_t> buffer(64, 0);
    std::shared_ptr<uint32_t> frame;
    ASSERT_EQ(manager.GetOutputBits(buffer.data(), QRect(0, 0, 8, 8), &frame), 0);
    // The same address as the fake's own surface, so nothing was copied; the zero left in the
    // caller's buffer below confirms it.
    EXPECT_EQ(frame.get(), m_fake.script->outputs[0].surface.data());
    EXPECT_EQ(frame.get()[3 * 8 + 3], 0xFFFF0000u);
    EXPECT_EQ(frame.get()[3 * 8 + 4], 0xFF808080u);
    EXPECT_EQ(buffer[0], 0u);

    DuplicationManager both(3);
    std::vector<uint32_t> wide(128, 0);
    // frame still holds the picture from the call above, so the null check also shows that the
    // call clears it.
    ASSERT_EQ(both.GetOutputBits(wide.data(), QRect(0, 0, 16, 8), &frame), 0);
    EXPECT_EQ(frame, nullptr); // the frame is in the caller's buffer
    EXPECT_EQ(wide[0], 0xFF808080u);
    // Column 15 of the first row is the last one of the second output, which starts at x = 8.
    EXPECT_EQ(wide[15], 0xFF404040u);
}

TEST_F(DuplicationBlendTest, MonochromeMaskedAndColourPointers)
{
    DuplicationManager manager(1);
    // Monochrome 8 x 1: AND row then XOR row. Pixels 0-1 AND 0 XOR 0 (black),
    // 2-3 AND 0 XOR 1 (white), 4-5 AND 1 XOR 0 (unchanged), 6-7 AND 1 XOR 1
    // (inverted).
    std::vector<uint32_t> frame = frameWith(manager, pointerAt(0, 2, 1, 8, 2, 1, {0x0F, 0x33}));
    // The top bit is the leftmost pixel: 0x0F is 00001111 for AND, 0x33 is 00110011 for XOR. Pixel
    // 6 has both bits set, so 0x808080 becomes 0x7F7F7F, and the top byte stays 0xFF.
    const uint32_t expected[8] = {0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF,
                                  0xFF808080, 0xFF808080, 0xFF7F7F7F, 0xFF7F7F7F};
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(frame[2 * 8 + x], expected[x]) << x;
    }
    EXPECT_EQ(frame[3 * 8], 0xFF808080u); // only one row: the height is halved

    // Masked colour 2 x 1: a zero top byte replaces, otherwise XOR.
    std::vector<uint8_t> masked(8);
    const uint32_t maskedPixels[2] = {0x00123456, 0xFF0000FF};
    std::memcpy(masked.data(), maskedPixels, 8);
    frame = frameWith(manager, pointerAt(6, 7, 4, 2, 1, 8, masked));
    EXPECT_EQ(frame[7 * 8 + 6], 0x00123456u);
    // The top bytes cancel out in the XOR (0xFF ^ 0xFF = 0) and are set again by the OR. Blue
    // turns from 0x80 to 0x7F, so the pixel is 0xFF80807F.
    EXPECT_EQ(frame[7 * 8 + 7], (0xFF808080u ^ 0xFF0000FFu) | 0xFF000000u);

    // Colour: opaque replaces, transparent keeps, half blends; clipped at the edge.
    std::vector<uint8_t> colour(12);
    const uint32_t colourPixels[3] = {0xFFFF0000, 0x00FFFFFF, 0x80000000};
    std::memcpy(colour.data(), colourPixels, 12);
    frame = frameWith(manager, pointerAt(5, 0, 2, 3, 1, 12, colour));
    EXPECT_EQ(frame[5], 0xFFFF0000u);
    EXPECT_EQ(frame[6], 0xFF808080u);
    // Black at half strength over 0x80 leaves 0x40. Only the lowest byte, blue, is compared.
    EXPECT_EQ(frame[7] & 0xFF, 0x40u);

    // A hidden pointer is not drawn; nor with the flag off.
    Step hidden = pointerAt(0, 0, 2, 3, 1, 12, colour);
    // The shape's first pixel is opaque red, so drawing it at (0, 0) would change the very pixel
    // checked. The same holds for the last case, where the pointer is visible but the flag is off.
    hidden.pointerVisible = false;
    frame = frameWith(manager, hidden);
    EXPECT_EQ(frame[0], 0xFF808080u);
    manager.setDrawCursor(false);
    frame = frameWith(manager, pointerAt(0, 0, 2, 3, 1, 12, colour));
    EXPECT_EQ(frame[0], 0xFF808080u);
}

// A shape that is refused must not take its position update down with it: the earlier red dot
// stays the pointer and moves from (1, 1) to (4, 5).
TEST_F(DuplicationBlendTest, OversizedShapeIsIgnoredAndTheOldOneMoves)
{
    DuplicationManager manager(1);
    std::vector<uint8_t> colour(4);
    const uint32_t red = 0xFFFF0000;
    std::memcpy(colour.data(), &red, 4);
    std::vector<uint32_t> frame = frameWith(manager, pointerAt(1, 1, 2, 1, 1, 4, colour));
    EXPECT_EQ(frame[1 * 8 + 1], red);
    // 129 x 32 pixels at four bytes are 16512 bytes, all zero. As masked colour these would
    // replace the screen with 0, so red at (4, 5) shows that the new shape was not drawn.
    Step big = pointerAt(4, 5, 4, 129, 32, 129 * 4, std::vector<uint8_t>(129 * 32 * 4, 0));
    frame = frameWith(manager, big);
    EXPECT_EQ(frame[5 * 8 + 4], red);
    EXPECT_EQ(frame[1 * 8 + 1], 0xFF808080u);
}

TEST_F(DuplicationBlendTest, SecondScreenTakesTheScaledPathWithoutPointer)
{
    DuplicationManager manager(2);
    QRect rect;
    ASSERT_EQ(manager.GetOutputRect(rect), 0);
    // The rectangle is in desktop coordinates and starts at x = 8, yet the frame below is filled
    // from its own first pixel.
    EXPECT_EQ(rect, QRect(8, 0, 8, 8));
    // Opaque white, so a pointer drawn anywhere in the frame would break the comparison with the
    // plain grey.
    std::vector<uint8_t> colour(4, 0xFF);
    m_fake.script->steps.push_back(pointerAt(0, 0, 2, 1, 1, 4, colour));
    std::vector<uint32_t> frame(64, 0);
    ASSERT_EQ(manager.GetOutputBits(frame.data(), rect), 0);
    for (uint32_t pixel : frame) {
        ASSERT_EQ(pixel, 0xFF404040u);
    }
}

// The XDamage back end: an idle screen is handed out unchanged once the
// wait is over (a still screen is no failure on X), a change at once.
TEST(X11Duplication, IdleScreenComesAfterTheWaitAndAChangeAtOnce)
{
    XvfbServer server;
    if (!server.start(640, 480)) {
        KIVRUN_NO_PRIVATE_X();
    }
    // createX11ScreenDuplication() takes no display name, so the environment has to point to the
    // private server before it is called.
    qputenv("DISPLAY", server.display().toLocal8Bit());
    XScene scene(server.display());
    ASSERT_TRUE(scene.isOpen());
    std::unique_ptr<ScreenDuplication> duplication = createX11ScreenDuplication();
    ASSERT_EQ(duplication->initialize(), DuplicationResult::kOk);
    ASSERT_EQ(duplication->outputs().size(), 1u);
    DuplicationFrame frame;
    ASSERT_EQ(duplication->acquireFrame(0, 200, &frame), DuplicationResult::kOk);
    EXPECT_EQ(frame.width, 640);
    // Pixel (15, 25) lies inside the window added later, which covers x 10 to 39 and y 20 to 59,
    // so this one spot serves for both the unchanged and the changed screen.
    const uint32_t before = framePixel(frame.data.get(), 640, 15, 25);

    QElapsedTimer waited;
    waited.start();
    ASSERT_EQ(duplication->acquireFrame(0, 200, &frame), DuplicationResult::kOk);
    // Ten milliseconds of tolerance on the 200 asked for.
    EXPECT_GE(waited.elapsed(), 190);
    EXPECT_EQ(framePixel(frame.data.get(), 640, 15, 25), before);

    scene.addWindow(QRect(10, 20, 30, 40), 0x00FF00);
    waited.restart();
    // The limit is far above the 4000 ms checked next, so a frame that came merely because the
    // wait ran out would fail.
    ASSERT_EQ(duplication->acquireFrame(0, 5000, &frame), DuplicationResult::kOk);
    EXPECT_LT(waited.elapsed(), 4000); // the change ended the wait
    EXPECT_EQ(framePixel(frame.data.get(), 640, 15, 25), 0x00FF00u);
}

// Frames are read where XShm put them: a frame taken while the screen keeps
// changing holds exactly one of the pictures shown, never parts of two.
TEST(X11Duplication, AFrameTakenWhileTheScreenChangesHoldsOnePicture)
{
    constexpr int kWidth = 640;
    constexpr int kHeight = 480;
    XvfbServer server;
    if (!server.start(kWidth, kHeight)) {
        KIVRUN_NO_PRIVATE_X();
    }
    qputenv("DISPLAY", server.display().toLocal8Bit());
    // Only the topology is faked. No FakeScreenDuplication is installed in this test, so the
    // grabber works on the private server's screen, whose size the monitor entry must match.
    FakeDisplayTopology topology;
    topology.m_monitors.append(
        DisplayMonitor{"screen", "screen", "screen", QRect(0, 0, kWidth, kHeight), true, true});

    // Two pictures that differ in every pixel: a gradient and its inverse.
    std::vector<uint32_t> pictures[2];
    for (int i = 0; i < 2; ++i) {
        pictures[i].resize(size_t(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // At x = 320, y = 240 this is 0x7F for red, 0x7F for green and 560 & 0xFF = 0x30
                // for blue: 0x7F7F30. The inverse is 0x8080CF. All 24 bits differ, so no pixel can
                // match both pictures.
                const uint32_t rgb = (uint32_t(x * 255 / kWidth) << 16) |
                                     (uint32_t(y * 255 / kHeight) << 8) | uint32_t((x + y) & 0xFF);
                pictures[i][size_t(y) * kWidth + x] = i == 0 ? rgb : (~rgb & 0xFFFFFF);
            }
        }
    }
    Display *dpy = XOpenDisplay(server.display().toLocal8Bit().constData());
    ASSERT_NE(dpy, nullptr);
    const Window root = DefaultRootWindow(dpy);
    const int depth = DefaultDepth(dpy, DefaultScreen(dpy));
    const GC gc = XCreateGC(dpy, root, 0, nullptr);
    Pixmap pixmaps[2];
    for (int i = 0; i < 2; ++i) {
        // The pictures are kept in the server, so changing the screen later takes a copy inside it
        // and no transfer of pixels.
        pixmaps[i] = XCreatePixmap(dpy, root, kWidth, kHeight, unsigned(depth));
        XImage *image = XCreateImage(dpy, DefaultVisual(dpy, DefaultScreen(dpy)), unsigned(depth),
                                     ZPixmap, 0, reinterpret_cast<char *>(pictures[i].data()),
                                     kWidth, kHeight, 32, kWidth * 4);
        XPutImage(dpy, pixmaps[i], gc, image, 0, 0, 0, 0, kWidth, kHeight);
        image->data = nullptr; // the vector owns the pixels
        XDestroyImage(image);
    }
    XCopyArea(dpy, pixmaps[0], root, gc, 0, 0, kWidth, kHeight, 0, 0);
    // Waits until the server has painted picture 0, so the grabber cannot start on an empty
    // screen.
    XSync(dpy, False);

    // One request paints the whole screen, so the server never shows half a
    // picture: whatever mixes two comes from our side.
    std::atomic<bool> stop{false};
    // Until the join below, this thread alone uses dpy; the main thread touches the connection
    // again only to free things.
    std::thread painter([&] {
        // Starts at 1 because picture 0 is already shown. The upper bound ends the loop even if
        // stop is not set.
        for (int i = 1; !stop && i < 200000; ++i) {
            XCopyArea(dpy, pixmaps[i % 2], root, gc, 0, 0, kWidth, kHeight, 0, 0);
            // Waits for the server after each copy, so requests do not pile up in the connection.
            XSync(dpy, False);
        }
    });

    desktop_dxgicapture grabber(0);
    grabber.setDrawCursor(false);
    int seen[2] = {0, 0};
    int mixed = 0;
    for (int i = 0; i < 40; ++i) {
        const uint8_t *frame = grabber.grab();
        // No picture to judge, as with the swallowed first frame; such rounds count neither as
        // seen nor as mixed.
        if (!frame) {
            continue;
        }
        ASSERT_EQ(grabber.bufferSize(), kWidth * kHeight * 4);
        bool matched = false;
        // The frame has to equal one picture from its first pixel to its last. A frame with parts
        // of both fails against picture 0 and then against picture 1, and so adds to mixed.
        for (int p = 0; p < 2 && !matched; ++p) {
            bool same = true;
            for (size_t at = 0; at < pictures[p].size() && same; ++at) {
                uint32_t pixel;
                std::memcpy(&pixel, frame + at * 4, 4);
                // The top byte is masked off because the pictures keep it at zero, whatever the
                // frame has there.
                same = (pixel & 0xFFFFFF) == pictures[p][at];
            }
            if (same) {
                ++seen[p];
                matched = true;
            }
        }
        mixed += matched ? 0 : 1;
    }
    stop = true;
    // The painter copies from the pixmaps until it ends, so they can be freed only after this.
    painter.join();
    XFreePixmap(dpy, pixmaps[0]);
    XFreePixmap(dpy, pixmaps[1]);
    XFreeGC(dpy, gc);
    XCloseDisplay(dpy);

    // Zero mixed frames would also come from a grabber that gave null each time or kept repeating
    // one picture. The counts below rule that out by asking for at least one frame of each.
    EXPECT_EQ(mixed, 0);
    // The screen did change under the grabber.
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
}

} // namespace
