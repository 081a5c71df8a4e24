#include "encoder/bgratoi420converter.h"
#include "encoder/ffmpegptr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{

struct Bgr {
    uint8_t b, g, r;
};

using Pattern = std::function<Bgr(int x, int y, int width, int height)>;

std::vector<uint8_t> paint(int width, int height, const Pattern &pattern)
{
    std::vector<uint8_t> frame(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Bgr c = pattern(x, y, width, height);
            uint8_t *p = frame.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
            p[3] = uint8_t(x * 37 + y); // the fourth byte has no meaning
        }
    }
    return frame;
}

// One YUV 4:2:0 picture in three tight planes.
struct Picture {
    Picture(int width, int height)
        : width(width), height(height), chromaWidth((width + 1) / 2),
          chromaHeight((height + 1) / 2), y(size_t(width) * size_t(height)),
          u(size_t(chromaWidth) * size_t(chromaHeight)), v(u.size())
    {
        planes[0] = y.data();
        planes[1] = u.data();
        planes[2] = v.data();
        strides[0] = width;
        strides[1] = strides[2] = chromaWidth;
    }
    Picture(const Picture &) = delete;
    int width, height, chromaWidth, chromaHeight;
    std::vector<uint8_t> y, u, v;
    uint8_t *planes[3];
    int strides[3];
};

void convertUnscaled(const std::vector<uint8_t> &frame, Picture &picture)
{
    BgraToI420Converter converter;
    ASSERT_TRUE(converter.open(picture.width, picture.height, picture.width, picture.height));
    EXPECT_FALSE(converter.isScaling());
    converter.convert(frame.data(), picture.planes, picture.strides);
}

// What the encoders' scaler (fast bilinear) makes of the frame.
void convertWithScaler(const std::vector<uint8_t> &frame, int sourceWidth, int sourceHeight,
                       Picture &picture)
{
    SwsContextPtr scaler =
        createBgraToYuvScaler(sourceWidth, sourceHeight, picture.width, picture.height);
    ASSERT_TRUE(scaler);
    scaleBgraFrame(scaler.get(), frame.data(), sourceWidth, sourceHeight, picture.planes,
                   picture.strides);
}

// BT.601 limited range from the formula; chroma from the mean colour of each
// 2x2 block (of the pixels that exist, at odd edges).
void convertByFormula(const std::vector<uint8_t> &frame, Picture &picture)
{
    const int w = picture.width;
    const int h = picture.height;
    auto pixel = [&](int x, int y) { return frame.data() + (size_t(y) * size_t(w) + x) * 4; };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t *p = pixel(x, y);
            const double luma = 16.0 + (65.481 * p[2] + 128.553 * p[1] + 24.966 * p[0]) / 255.0;
            picture.y[size_t(y) * w + x] = uint8_t(std::lround(luma));
        }
    }
    for (int cy = 0; cy < picture.chromaHeight; ++cy) {
        for (int cx = 0; cx < picture.chromaWidth; ++cx) {
            double r = 0, g = 0, b = 0;
            int count = 0;
            for (int y = 2 * cy; y < std::min(h, 2 * cy + 2); ++y) {
                for (int x = 2 * cx; x < std::min(w, 2 * cx + 2); ++x) {
                    const uint8_t *p = pixel(x, y);
                    b += p[0];
                    g += p[1];
                    r += p[2];
                    ++count;
                }
            }
            r /= count;
            g /= count;
            b /= count;
            const size_t at = size_t(cy) * picture.chromaWidth + cx;
            picture.u[at] =
                uint8_t(std::lround(128.0 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0));
            picture.v[at] =
                uint8_t(std::lround(128.0 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0));
        }
    }
}

// Every sample of a and b within tolerance, or the first one that is not.
// keep (optional) picks the luma positions to compare; chroma follows the
// block's top-left luma position.
using Keep = std::function<bool(int x, int y)>;

testing::AssertionResult samplesAgree(const Picture &a, const Picture &b, int tolerance,
                                      const Keep &keep = nullptr)
{
    struct PlaneRef {
        const char *name;
        const std::vector<uint8_t> &a, &b;
        int width, height, step;
    } planes[] = {{"Y", a.y, b.y, a.width, a.height, 1},
                  {"U", a.u, b.u, a.chromaWidth, a.chromaHeight, 2},
                  {"V", a.v, b.v, a.chromaWidth, a.chromaHeight, 2}};
    for (const PlaneRef &plane : planes) {
        for (int y = 0; y < plane.height; ++y) {
            for (int x = 0; x < plane.width; ++x) {
                if (keep && !keep(x * plane.step, y * plane.step)) {
                    continue;
                }
                const size_t at = size_t(y) * plane.width + x;
                const int diff = std::abs(int(plane.a[at]) - int(plane.b[at]));
                if (diff > tolerance) {
                    return testing::AssertionFailure()
                           << plane.name << " at (" << x << ", " << y << "): " << int(plane.a[at])
                           << " against " << int(plane.b[at]);
                }
            }
        }
    }
    return testing::AssertionSuccess();
}

const struct PatternCase {
    const char *name;
    Pattern pattern;
} kSmoothPatterns[] = {
    {"horizontal gradient",
     [](int x, int, int w, int) {
         const uint8_t v = uint8_t(x * 255 / std::max(1, w - 1));
         return Bgr{v, uint8_t(255 - v), v};
     }},
    {"vertical gradient",
     [](int, int y, int, int h) {
         const uint8_t v = uint8_t(y * 255 / std::max(1, h - 1));
         return Bgr{uint8_t(255 - v), v, uint8_t(v / 2)};
     }},
    {"diagonal gradient",
     [](int x, int y, int w, int h) {
         const int v = (x + y) * 255 / std::max(1, w + h - 2);
         return Bgr{uint8_t(v), uint8_t(v / 3 + 40), uint8_t(255 - v)};
     }},
};

constexpr int kFieldsAcross = 8;
constexpr int kFieldsDown = 6;

// Saturated primaries and secondaries, greys and two mixed colours in
// fields of kFieldsAcross x kFieldsDown.
Bgr chartColour(int x, int y, int w, int h)
{
    static const Bgr chart[] = {{255, 255, 255}, {0, 255, 255},  {255, 255, 0}, {0, 255, 0},
                                {255, 0, 255},   {0, 0, 255},    {255, 0, 0},   {0, 0, 0},
                                {128, 128, 128}, {64, 64, 64},   {40, 90, 200}, {200, 150, 30},
                                {16, 16, 16},    {235, 235, 235}};
    const int field = (x * kFieldsAcross / w) + (y * kFieldsDown / h) * kFieldsAcross;
    return chart[field % 14];
}

// One-pixel lines on the first and last row and column, unlike everything
// else: where a conversion goes wrong at the edges.
Bgr edgeLines(int x, int y, int w, int h)
{
    if (x == w - 1 || y == h - 1) {
        return Bgr{0, 0, 255};
    }
    if (x == 0 || y == 0) {
        return Bgr{255, 0, 0};
    }
    return Bgr{90, 160, 60};
}

struct Size {
    int width, height;
};

std::string sizeName(const Size &size)
{
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

} // namespace

// The sizes that keep theirs in the encoders are even: there libyuv's
// picture and the scaler's agree sample for sample on smooth pictures.
TEST(BgraToI420Converter, UnscaledPathMatchesTheScalerOnSmoothPictures)
{
    for (const Size size : {Size{64, 48}, Size{50, 34}, Size{1920, 1080}}) {
        for (const PatternCase &pattern : kSmoothPatterns) {
            SCOPED_TRACE(std::string(pattern.name) + " " + sizeName(size));
            const std::vector<uint8_t> frame = paint(size.width, size.height, pattern.pattern);
            Picture fast(size.width, size.height);
            convertUnscaled(frame, fast);
            Picture scaled(size.width, size.height);
            convertWithScaler(frame, size.width, size.height, scaled);
            EXPECT_TRUE(samplesAgree(fast, scaled, 2));
        }
    }
}

// On sharp edges the scaler blends neighbours (its chroma filter reaches
// beyond the 2x2 block, and its fast bilinear path drifts by up to a pixel
// across a wide row), so the two agree inside the chart's fields: the same
// matrix and range for every colour of the chart.
TEST(BgraToI420Converter, UnscaledPathMatchesTheScalerInsideChartFields)
{
    for (const Size size : {Size{128, 96}, Size{1920, 1080}}) {
        SCOPED_TRACE(sizeName(size));
        const std::vector<uint8_t> frame = paint(size.width, size.height, chartColour);
        Picture fast(size.width, size.height);
        convertUnscaled(frame, fast);
        Picture scaled(size.width, size.height);
        convertWithScaler(frame, size.width, size.height, scaled);
        const int fieldWidth = size.width / kFieldsAcross;
        const int fieldHeight = size.height / kFieldsDown;
        const Keep insideField = [=](int x, int y) {
            const int fx = x % fieldWidth;
            const int fy = y % fieldHeight;
            return fx >= 4 && fx < fieldWidth - 4 && fy >= 4 && fy < fieldHeight - 4;
        };
        EXPECT_TRUE(samplesAgree(fast, scaled, 2, insideField));
    }
}

// Against the formula the unscaled path holds on every sample, sharp edges,
// odd sizes and one-pixel edge lines included.
TEST(BgraToI420Converter, UnscaledPathIsBt601LimitedRange)
{
    const struct {
        const char *name;
        Pattern pattern;
    } patterns[] = {{"horizontal gradient", kSmoothPatterns[0].pattern},
                    {"diagonal gradient", kSmoothPatterns[2].pattern},
                    {"colour chart", chartColour},
                    {"edge lines", edgeLines}};
    for (const Size size : {Size{64, 48}, Size{1920, 1080}, Size{33, 17}, Size{2, 2}, Size{1, 1}}) {
        for (const auto &pattern : patterns) {
            SCOPED_TRACE(std::string(pattern.name) + " " + sizeName(size));
            const std::vector<uint8_t> frame = paint(size.width, size.height, pattern.pattern);
            Picture fast(size.width, size.height);
            convertUnscaled(frame, fast);
            Picture reference(size.width, size.height);
            convertByFormula(frame, reference);
            EXPECT_TRUE(samplesAgree(fast, reference, 2));
        }
    }
}

// A frame that changes size goes through the scaler exactly; sizes below 1
// cannot be opened.
TEST(BgraToI420Converter, ScaledFramesGoThroughTheScaler)
{
    const std::vector<uint8_t> frame = paint(1366, 768, chartColour);
    BgraToI420Converter converter;
    ASSERT_TRUE(converter.open(1366, 768, 1280, 720));
    EXPECT_TRUE(converter.isScaling());
    Picture converted(1280, 720);
    converter.convert(frame.data(), converted.planes, converted.strides);
    Picture scaled(1280, 720);
    convertWithScaler(frame, 1366, 768, scaled);
    EXPECT_TRUE(samplesAgree(converted, scaled, 0));

    EXPECT_FALSE(converter.open(0, 768, 1280, 720));
    EXPECT_FALSE(converter.isOpen());
    EXPECT_FALSE(converter.open(1366, 768, 1280, -2));
}
