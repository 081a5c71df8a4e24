#pragma once

#include <cstdint>

// Planar YUV 4:2:0 pictures as the camera side builds them: width x height
// luma bytes, then (height / 2) rows of (width / 2) Cb bytes, then as many Cr
// bytes, rows packed without padding. Black is luma 0 and chroma 128.

// Writes width x height bytes of 0, then twice (height / 2) x (width / 2)
// bytes of 128.
void fillBlackYuv420p(uint8_t *buffer, int width, int height);

// Copies the packed w x h picture into the horizontal middle of a packed
// W x h picture (the destination's planes are laid out for h rows; `H` is
// the destination's nominal height and equals h where it is used). Nothing
// else of the destination is written. Needs w <= W.
void centreYuv420p(const uint8_t *source, int w, int h, uint8_t *destination, int W, int H);
