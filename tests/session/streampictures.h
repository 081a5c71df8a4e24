#pragma once

#include "tests/support/fakesessionreceiver.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <vector>

// What a test sees of one video stream of a mirror connection: each picture
// decoded, with its size, its mean colour and the colour near its right edge
// (where a primary picture that grew over the virtual monitor would show).
struct StreamPicture {
    QSize size;
    uint32_t mean = 0;      // 0xRRGGBB
    uint32_t rightEdge = 0; // 0xRRGGBB
};

// Decodes the stream of the connection whose parameter sets and frames come
// in packets of these two types.
std::vector<StreamPicture> decodeStream(const std::vector<FakeSessionReceiver::Packet> &packets,
                                        uint16_t configType, uint16_t frameType);

// Mean colour of an area, every fourth pixel in both directions.
uint32_t meanColour(const QImage &image, const QRect &area);

// Each of red, green and blue within the tolerance.
bool nearColour(uint32_t a, uint32_t b, int tolerance = 24);

int packetCount(const std::vector<FakeSessionReceiver::Packet> &packets, uint16_t type);
