#pragma once

// The source chooser's scale factors, read from the primary screen at the
// moment of the call: its forms are designed for 1920 x 1080 (1080 x 1920 on
// a screen taller than wide). Sizes are a design number times a factor in
// single precision, truncated toward zero. GUI thread (screen metrics).
struct ChooserScale {
    float width = 1.0f;  // primary width / (1080 in portrait, else 1920)
    float height = 1.0f; // primary height / (1920 in portrait, else 1080)

    static ChooserScale current();
    int scaledWidth(int designPixels) const { return static_cast<int>(designPixels * width); }
    int scaledHeight(int designPixels) const { return static_cast<int>(designPixels * height); }
};
