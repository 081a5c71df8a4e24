#pragma once

#include "platform/screenduplication.h"

#include <QRect>

#include <cstdint>
#include <memory>
#include <vector>

// The last pointer shape with the pointer's place (its top-left in desktop
// coordinates) and visibility.
struct PointerShape {
    DuplicationPointerShape shape;
    QPoint position;
    bool visible = false;
};

// Duplication of one output (mode 1: the primary, 2: the first that is not
// primary) or of all (mode 3) into one frame. One thread only.
class DuplicationManager
{
public:
    explicit DuplicationManager(int mode);
    ~DuplicationManager();

    int32_t initDuplication();
    std::vector<int> selectOutputs() const;
    // The union of the selected outputs; empty when none (or on failure).
    int32_t GetOutputRect(QRect &rect);
    // Fills buffer (rect's width x height) with the selected outputs. With
    // inPlace, one upright output that is the whole frame, packed, is not
    // copied: *inPlace receives a share of the picture where the duplication
    // left it, readable while the share is held (whatever this manager does
    // meanwhile, its end included); else *inPlace is null and the frame is
    // in buffer.
    int32_t GetOutputBits(uint32_t *buffer, const QRect &rect,
                          std::shared_ptr<uint32_t> *inPlace = nullptr);
    void blendCursor(uint32_t *buffer, const QRect &combined, const QRect &destination);
    void setDrawCursor(bool draw) { m_drawPointer = draw ? 1 : 0; }

    // Copies a surface by the output's rotation into the W x H place at
    // (placeX, placeY) of a frame of dstStride pixels a row. src is read
    // where the duplication layer left it (the X server's shared image, not
    // a copy of it), so this copy is the only one a frame costs (none when
    // GetOutputBits hands the picture out in place).
    static void copyRotated(const uint8_t *src, int pitch, int rotation, int W, int H,
                            uint32_t *dst, int dstStride, int placeX, int placeY, int dstRows);

private:
    int32_t acquireOutputFrame(int index, DuplicationFrame *frame);

    std::unique_ptr<ScreenDuplication> m_duplication;
    std::vector<DuplicationOutput> m_outputs;
    bool m_initialised = false;
    int m_mode;
    QRect m_scaledRect;
    std::vector<uint32_t> m_scaledFrame;
    std::unique_ptr<PointerShape> m_pointer;
    int m_drawPointer = 1;
};

// The names of the duplication results that the log lines show.
const char *dxgiErrorName(int32_t result);
