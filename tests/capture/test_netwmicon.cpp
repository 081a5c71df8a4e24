// The _NET_WM_ICON reader: pictures chosen by size, and data that another
// client cut short or filled with wrong sizes never read past its end.

#include "platform/netwmicon.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// One picture of width x height, every pixel `argb`.
void appendIcon(std::vector<unsigned long> *values, unsigned long width, unsigned long height,
                unsigned long argb)
{
    // An entry in the list is width, height, then width * height pixels, one per unsigned long, so
    // a 2 x 1 picture takes four values.
    values->push_back(width);
    values->push_back(height);
    values->insert(values->end(), width * height, argb);
}

} // namespace

TEST(NetWmIcon, PicksTheSizeNearestSixteen)
{
    // Distance from 16 is taken on the longer side: 14 and 18 are both 2 away and the larger wins,
    // while 40 x 12 counts as 40, 24 away, and loses to 20.
    struct Case {
        const char *name;
        std::vector<std::pair<int, int>> sizes;
        QSize expected;
    } cases[] = {
        {"exact", {{48, 48}, {16, 16}, {32, 32}}, QSize(16, 16)},
        {"tie goes to the larger", {{14, 14}, {18, 18}}, QSize(18, 18)},
        {"nearest below", {{8, 8}, {64, 64}}, QSize(8, 8)},
        {"only one", {{128, 128}}, QSize(128, 128)},
        {"longer side counts", {{40, 12}, {20, 20}}, QSize(20, 20)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned long> values;
        unsigned long colour = 0xFF000001;
        for (const auto &[w, h] : c.sizes) {
            appendIcon(&values, static_cast<unsigned long>(w), static_cast<unsigned long>(h),
                       colour++);
        }
        const QImage icon = NetWmIcon::nearest(values.data(), values.size(), 16);
        EXPECT_EQ(icon.size(), c.expected);
    }
}

TEST(NetWmIcon, KeepsArgbAndDropsTheUpperHalfOfEachValue)
{
    std::vector<unsigned long> values;
    appendIcon(&values, 2, 1, 0x80FF8000);
    if (sizeof(unsigned long) > 4) {
        // Garbage above the 32 bits that the property carries.
        values[0] |= static_cast<unsigned long>(0xABCD) << 32;
        // Index 0 is the width and index 3 the second pixel, so both the size and the picture data
        // must be masked to 32 bits.
        values[3] |= static_cast<unsigned long>(0x1234) << 32;
    }
    const QImage icon = NetWmIcon::nearest(values.data(), values.size(), 16);
    ASSERT_EQ(icon.size(), QSize(2, 1));
    // Not premultiplied: red 0xFF may exceed alpha 0x80 and comes back unchanged.
    EXPECT_EQ(icon.format(), QImage::Format_ARGB32);
    EXPECT_EQ(icon.pixel(0, 0), 0x80FF8000u);
    EXPECT_EQ(icon.pixel(1, 0), 0x80FF8000u);
}

TEST(NetWmIcon, TruncatedOrBrokenDataEndsTheList)
{
    // 2 + 32 * 32 = 1026 values; the second icon adds 258, so one value less leaves it 255 of its
    // 256 pixels.
    std::vector<unsigned long> good;
    appendIcon(&good, 32, 32, 0xFF00FF00);
    std::vector<unsigned long> twoIcons = good;
    appendIcon(&twoIcons, 16, 16, 0xFFFF0000);

    // A broken entry ends the reading instead of being skipped: after the zero height, 1, 1,
    // 0xFFFFFFFF would be a whole 1 x 1 picture, yet nothing is returned. In the huge claim, width
    // * height wraps to 1 where unsigned long has 32 bits, and would then seem to fit.
    struct Case {
        const char *name;
        std::vector<unsigned long> values;
        size_t count;
        QSize expected;
    } cases[] = {
        {"empty", {}, 0, QSize()},
        {"one value", {16}, 1, QSize()},
        {"size only", {16, 16}, 2, QSize()},
        {"one pixel short", good, good.size() - 1, QSize()},
        {"second cut short keeps the first", twoIcons, twoIcons.size() - 1, QSize(32, 32)},
        {"zero width", {0, 16}, 2, QSize()},
        {"zero height then more", {16, 0, 1, 1, 0xFFFFFFFF}, 5, QSize()},
        {"huge claim", {0xFFFFFFFF, 0xFFFFFFFF, 1, 2, 3}, 5, QSize()},
        {"huge width, one row", {0xFFFFFFFF, 1, 7}, 3, QSize()},
        {"both whole", twoIcons, twoIcons.size(), QSize(16, 16)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The reader gets exactly `count` values on the heap, so a read past
        // them would touch memory it was not given.
        std::vector<unsigned long> exact(c.values.begin(),
                                         c.values.begin() + static_cast<long>(c.count));
        const QImage icon =
            NetWmIcon::nearest(exact.empty() ? nullptr : exact.data(), exact.size(), 16);
        // A null QImage reports 0 x 0, while QSize() is -1 x -1, hence the mapping.
        EXPECT_EQ(icon.isNull() ? QSize() : icon.size(), c.expected);
    }
    // A null pointer gives a null image even when the count claims ten values.
    EXPECT_TRUE(NetWmIcon::nearest(nullptr, 10, 16).isNull());
}
