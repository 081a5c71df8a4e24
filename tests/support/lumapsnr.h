#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// Peak signal-to-noise ratio of two luma planes of one size, in dB: 99 for
// identical planes, 0 when the sizes differ or the planes are empty.
inline double lumaPsnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
    if (a.size() != b.size() || a.empty()) {
        return 0.0;
    }
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    const double mse = sum / double(a.size());
    return mse <= 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}
