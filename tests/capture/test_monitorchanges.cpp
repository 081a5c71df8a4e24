// The duplication grabber while the monitors change under it, on a private
// Xorg with two RandR outputs (the dummy video driver): a frame handed out
// stays readable, with the picture it had, when its monitor goes away or
// changes its mode or the other monitor goes, and the grabs after it never
// hand out memory that is gone.

#include "capture/desktop_dxgicapture.h"
#include "tests/capture/xscene.h"
#include "tests/support/skipunlessci.h"
#include "tests/support/twooutputxserver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{

// The projector at the desktop's origin: its picture is handed out in place.
const QRect kProjector(0, 0, 3840, 2160);
const QRect kPanel(3840, 0, 1920, 1080);
constexpr uint32_t kProjectorColour = 0x3366CC;

// Every pixel of the frame, read: memory that is gone ends the process here.
// The number of pixels of `rgb`.
size_t countColour(const uint8_t *frame, int bytes, uint32_t rgb)
{
    size_t count = 0;
    for (int at = 0; at + 4 <= bytes; at += 4) {
        uint32_t pixel;
        std::memcpy(&pixel, frame + at, 4);
        count += (pixel & 0xFFFFFF) == rgb ? 1 : 0;
    }
    return count;
}

struct Change {
    const char *name;
    std::vector<TwoOutputXServer::Output> outputs;
};

class MonitorChanges : public ::testing::TestWithParam<Change>
{
protected:
    void SetUp() override
    {
        if (!m_server.start()) {
            KIVRUN_SKIP_UNLESS_CI("no Xorg with the dummy video driver (xserver-xorg-video-dummy)");
        }
        m_previousDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", m_server.display().toLocal8Bit());
        // The projector, primary, beside the panel: the desktop that is cast.
        ASSERT_TRUE(m_server.setOutputs({{"DUMMY0", kPanel, false}, {"DUMMY1", kProjector, true}}))
            << m_server.lastError().toStdString();
        m_scene = std::make_unique<XScene>(m_server.display());
        ASSERT_TRUE(m_scene->isOpen());
        m_scene->addWindow(kProjector, kProjectorColour);
    }
    void TearDown() override
    {
        m_scene.reset();
        qputenv("DISPLAY", m_previousDisplay);
        m_server.stop();
    }

    TwoOutputXServer m_server;
    std::unique_ptr<XScene> m_scene;
    QByteArray m_previousDisplay;
};

} // namespace

// The duplication grabber hands out the X server's shared picture itself. A
// grab after the change (before anyone rebuilt the grabber) fails or reads
// the screen as it is now; whatever it returns, and the frame before the
// change, are read whole. Before, a failed read released the shared segment
// while the last frame still pointed into it, and reading it ended the
// process.
TEST_P(MonitorChanges, TheDuplicationGrabbersFramesStayReadable)
{
    const Change &change = GetParam();
    desktop_dxgicapture grabber(0);
    grabber.setDrawCursor(false);
    const uint8_t *frame = nullptr;
    for (int i = 0; i < 5 && !frame; ++i) {
        frame = grabber.grab();
    }
    ASSERT_NE(frame, nullptr);
    const int bytes = grabber.bufferSize();
    ASSERT_EQ(bytes, kProjector.width() * kProjector.height() * 4);
    const size_t shown = countColour(frame, bytes, kProjectorColour);
    ASSERT_EQ(shown, size_t(kProjector.width()) * kProjector.height());

    ASSERT_TRUE(m_server.setOutputs(change.outputs)) << m_server.lastError().toStdString();
    const uint8_t *after = grabber.grab();
    if (after == frame && grabber.bufferSize() == bytes) {
        // The last frame again (the read failed): the picture it had.
        EXPECT_EQ(countColour(after, bytes, kProjectorColour), shown);
    }
    // The grabs that follow, until its fall-back: each frame read whole.
    for (int i = 0; i < 6; ++i) {
        if (const uint8_t *next = grabber.grab()) {
            countColour(next, grabber.bufferSize(), kProjectorColour);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Capture, MonitorChanges,
    ::testing::Values(Change{"TheCastProjectorSwitchedOff", {{"DUMMY1", QRect(), false}}},
                      Change{"TheCastProjectorInAnotherMode",
                             {{"DUMMY1", QRect(0, 0, 1920, 1080), true}}},
                      Change{"ThePanelBesideItSwitchedOff", {{"DUMMY0", QRect(), false}}}),
    [](const ::testing::TestParamInfo<Change> &info) { return std::string(info.param.name); });
