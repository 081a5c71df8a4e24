/*
 * Checks the encoded size and default bitrate rules against tables of inputs and results; the
 * functions are called directly, without any encoder.
 */
#include "encoder/encodersizerule.h"

#include <gtest/gtest.h>

TEST(EncoderSizeRule, ScalesOnlyLargerAreasAndRoundsAsAsked)
{
    struct Case {
        int srcW, srcH, maxW, maxH;
        // With even set, an odd result goes up by one: 1365 gives 1366. Without it the scaled
        // value is only cut: 768 * 1280 / 1366 = 719.6 gives 719.
        bool even;
        int expectW, expectH;
    } cases[] = {
        {2560, 1440, 1920, 1080, true, 1920, 1080},
        {1440, 2560, 1920, 1080, true, 1080, 1920}, // portrait: the box is turned
        {1920, 1080, 1920, 1080, true, 1920, 1080}, // equal areas are not scaled
        {3000, 400, 1920, 1080, true, 3000, 400},   // only the area decides
        {1365, 767, 1920, 1080, true, 1366, 768},
        {1366, 768, 1280, 720, true, 1280, 720},
        {1366, 768, 1280, 720, false, 1280, 719}, // the hardware rule keeps the odd height
        {1080, 1080, 1280, 720, true, 720, 720},  // square counts as portrait
        {1, 1, 1920, 1080, true, 2, 2},
        {1921, 1081, 1920, 1080, true, 1920, 1080},
        {1921, 1081, 1920, 1080, false, 1919, 1080},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.srcW << "x" << c.srcH << " in " << c.maxW << "x"
                                        << c.maxH << (c.even ? " even" : ""));
        const EncodedSize size = encodedSizeFor(c.srcW, c.srcH, c.maxW, c.maxH, c.even);
        EXPECT_EQ(size.width, c.expectW);
        EXPECT_EQ(size.height, c.expectH);
    }
}

TEST(EncoderSizeRule, DefaultBitrates)
{
    // 921600 pixels * 5.5 = 5068800. The two larger sizes get fixed values, so 1440x900 ends up
    // above 1920x1080.
    EXPECT_EQ(softwareDefaultBitrate(1280, 720), 5068800);
    EXPECT_EQ(softwareDefaultBitrate(1920, 1080), 5242880);
    EXPECT_EQ(softwareDefaultBitrate(3840, 2160), 8388608);
    EXPECT_EQ(softwareDefaultBitrate(1440, 900), 7128000); // 1,296,000 pixels: still per pixel

    // The factor is 8.5 at 60 frames and 5.5 at 20. For 1920x1080 the rate doubles just above 30
    // frames, while 3840x2160 has the higher value even at 20.
    EXPECT_EQ(hardwareDefaultBitrate(1280, 720, 1280, 720, 60), 7833600);
    EXPECT_EQ(hardwareDefaultBitrate(1280, 720, 1280, 720, 20), 5068800);
    EXPECT_EQ(hardwareDefaultBitrate(1920, 1080, 1920, 1080, 30), 5242880);
    EXPECT_EQ(hardwareDefaultBitrate(1920, 1080, 1920, 1080, 31), 10485760);
    EXPECT_EQ(hardwareDefaultBitrate(3840, 2160, 3840, 2160, 20), 10485760); // large picture
}
