/*
 * Collects the pictures of the selected monitors into one frame and draws the mouse pointer from
 * its own record. GetOutputBits() leads: it asks GetOutputRect() for the rectangle around the
 * selected outputs, which sets up the duplication on first use, then acquires, copies and releases
 * one frame per output. The picture goes straight into the caller's buffer when it fits, else
 * through m_scaledFrame and a scaling step. m_pointer lives across calls: acquireOutputFrame()
 * updates it from what a frame brings, and blendCursor() draws it from there. Results below 0 are
 * errors.
 */
#include "capture/duplicationmanager.h"

#include "core/loghub.h"

#include <algorithm>
#include <cstring>

const char *dxgiErrorName(int32_t result)
{
    switch (static_cast<uint32_t>(result)) {
    case 0x80070005:
        return "E_ACCESSDENIED";
    case 0x887A0001:
        return "DXGI_ERROR_INVALID_CALL";
    case 0x887A0004:
        return "DXGI_ERROR_UNSUPPORTED";
    case 0x887A0005:
        return "DXGI_ERROR_DEVICE_REMOVED";
    case 0x887A0007:
        return "DXGI_ERROR_DEVICE_RESET";
    case 0x887A0027:
        return "DXGI_ERROR_WAIT_TIMEOUT";
    default:
        return "UNKNOWN";
    }
}

DuplicationManager::DuplicationManager(int mode) : m_mode(mode) {}

DuplicationManager::~DuplicationManager() = default;

int32_t DuplicationManager::initDuplication()
{
    // The outputs are read once, on the first success; later calls keep that list.
    if (m_initialised) {
        return 0;
    }
    if (!m_duplication) {
        m_duplication = ScreenDuplication::create();
    }
    const int32_t result = m_duplication->initialize();
    if (result < 0) {
        LOG_ERROR() << "Failed to CreateDXGIFactory1 hr=" << result;
        m_duplication.reset();
        return result;
    }
    m_outputs = m_duplication->outputs();
    m_initialised = true;
    return 0;
}

std::vector<int> DuplicationManager::selectOutputs() const
{
    std::vector<int> selected;
    for (size_t i = 0; i < m_outputs.size(); ++i) {
        const bool primary = m_outputs[i].primary;
        // Mode 3 takes each output, mode 1 the first primary one, mode 2 the first that is not
        // primary; another mode selects none.
        if (m_mode == 3 || (m_mode == 1 && primary) || (m_mode == 2 && !primary)) {
            selected.push_back(static_cast<int>(i));
            if (m_mode != 3) {
                break;
            }
        }
    }
    return selected;
}

int32_t DuplicationManager::GetOutputRect(QRect &rect)
{
    const int32_t result = initDuplication();
    if (result < 0) {
        rect = QRect();
        return result;
    }
    rect = QRect();
    for (int index : selectOutputs()) {
        // Outputs of 1920 x 1080 at (0, 0) and 1280 x 1024 at (-1280, 0) give 3200 x 1080 at
        // (-1280, 0).
        rect = rect.united(m_outputs[index].desktopRect);
    }
    return 0;
}

// W and H are the upright size on the desktop, pitch counts bytes, dstStride counts pixels. Each
// target pixel is traced back to its source pixel, and those outside the target are dropped.
void DuplicationManager::copyRotated(const uint8_t *src, int pitch, int rotation, int W, int H,
                                     uint32_t *dst, int dstStride, int placeX, int placeY,
                                     int dstRows)
{
    if (W <= 0 || H <= 0) {
        return;
    }
    auto source = [&](int row, int column) {
        uint32_t value;
        std::memcpy(&value,
                    src + static_cast<size_t>(row) * pitch + static_cast<size_t>(column) * 4, 4);
        return value;
    };
    for (int i = 0; i < H; ++i) {
        const int y = placeY + i;
        if (y < 0 || y >= dstRows) {
            continue;
        }
        uint32_t *row = dst + static_cast<size_t>(y) * dstStride;
        if (rotation == 1) {
            // Unrotated rows are clipped once and copied whole: with placeX -100, W 1920 and
            // dstStride 1920, 1820 pixels are copied, starting at source column 100.
            const int x0 = std::max(0, placeX);
            const int x1 = std::min(dstStride, placeX + W);
            if (x1 > x0) {
                std::memcpy(row + x0,
                            src + static_cast<size_t>(i) * pitch +
                                static_cast<size_t>(x0 - placeX) * 4,
                            static_cast<size_t>(x1 - x0) * 4);
            }
            continue;
        }
        for (int j = 0; j < W; ++j) {
            const int x = placeX + j;
            if (x < 0 || x >= dstStride) {
                continue;
            }
            switch (rotation) {
            case 2:
                // A quarter turn swaps the sides: the source has W rows of H pixels. For W 1080
                // and H 1920, target (0, 0) comes from row 1079, column 0; in case 4 it comes from
                // row 0, column 1919.
                row[x] = source(W - 1 - j, i);
                break;
            case 3:
                row[x] = source(H - 1 - i, W - 1 - j);
                break;
            case 4:
                row[x] = source(j, H - 1 - i);
                break;
            default:
                return; // unspecified rotation: nothing is copied
            }
        }
    }
}

// On 0 the frame is held and the caller must release it; on an error the caller returns without a
// release.
int32_t DuplicationManager::acquireOutputFrame(int index, DuplicationFrame *frame)
{
    int32_t result = m_duplication->acquireFrame(index, 200, frame);
    if (result < 0) {
        return result;
    }
    // The copying takes 4 bytes per pixel with 8 bits per channel, a layout neither of these
    // formats has. The frame is released here because the caller will not do it.
    if (frame->format == DuplicationFormat::kR16G16B16A16Float ||
        frame->format == DuplicationFormat::kR10G10B10A2) {
        m_duplication->releaseFrame(index);
        return DuplicationResult::kUnsupported;
    }
    if (frame->shapeUpdated) {
        const DuplicationPointerShape &shape = frame->shape;
        const bool knownType = shape.type == 1 || shape.type == 2 || shape.type == 4;
        // A type 1 shape stacks two masks, so a 32 x 64 shape draws 32 x 32 pixels; the byte check
        // below needs the full height.
        const int height = shape.type == 1 ? shape.height / 2 : shape.height;
        const size_t needed = static_cast<size_t>(shape.pitch) * shape.height;
        // Larger shapes are ignored: the old one goes on being drawn.
        if (knownType && shape.width <= 128 && height <= 128 && shape.width > 0 &&
            shape.height > 0 && shape.bytes.size() >= needed) {
            auto pointer = std::make_unique<PointerShape>();
            pointer->shape = shape;
            // A frame can bring a shape without a position, so the new shape takes over the last
            // known place.
            if (m_pointer) {
                pointer->position = m_pointer->position;
                pointer->visible = m_pointer->visible;
            }
            m_pointer = std::move(pointer);
        }
    }
    if (m_pointer && frame->mouseUpdated) {
        // The frame's position is relative to its output; adding the output's corner makes it a
        // desktop position. Before the first accepted shape there is no m_pointer, and updates are
        // passed over.
        const QRect &place = m_outputs[index].desktopRect;
        m_pointer->position = place.topLeft() + frame->pointerPosition;
        m_pointer->visible = frame->pointerVisible;
    }
    return 0;
}

// Only the size of rect is used. When inPlace is filled on return, the picture is there and buffer
// has not been written, so a caller that passes inPlace must look at it first.
int32_t DuplicationManager::GetOutputBits(uint32_t *buffer, const QRect &rect,
                                          std::shared_ptr<uint32_t> *inPlace)
{
    if (inPlace) {
        inPlace->reset();
    }
    const int destinationWidth = rect.width();
    const int destinationHeight = rect.height();
    QRect combined;
    int32_t result = GetOutputRect(combined);
    if (result < 0) {
        return result;
    }
    // Direct when the combined rectangle ends inside the destination (its
    // top-left at or before the origin); else through an intermediate frame.
    const bool direct = combined.x() + combined.width() <= destinationWidth &&
                        combined.y() + combined.height() <= destinationHeight;
    uint32_t *target = buffer;
    int stride = destinationWidth;
    int rows = destinationHeight;
    if (!direct) {
        // The frame is kept between calls and zeroed only when the rectangle changes, so an output
        // without a new picture keeps its last one, and gaps between outputs stay 0.
        if (combined != m_scaledRect) {
            m_scaledFrame.assign(static_cast<size_t>(combined.width()) * combined.height(), 0);
            m_scaledRect = combined;
        }
        target = m_scaledFrame.data();
        stride = combined.width();
        rows = combined.height();
    }
    // With nothing selected the combined rectangle is empty and counts as direct, so the division
    // by its height further down is not reached.
    const std::vector<int> selected = selectOutputs();
    for (int index : selected) {
        DuplicationFrame frame;
        result = acquireOutputFrame(index, &frame);
        if (result < 0) {
            return result;
        }
        const DuplicationOutput &output = m_outputs[index];
        const QRect place = output.desktopRect.translated(-combined.topLeft());
        const int W = place.width();
        const int H = place.height();
        // The surface must hold what the rotation reads.
        const bool turned = output.rotation == 2 || output.rotation == 4;
        const int needWidth = turned ? H : W;
        const int needHeight = turned ? W : H;
        // The picture as it lies is the frame: no copy. The share handed out
        // keeps it; the duplication reads its next picture elsewhere.
        if (inPlace && direct && selected.size() == 1 && output.rotation == 1 && frame.data &&
            place == QRect(0, 0, destinationWidth, destinationHeight) && frame.width == W &&
            frame.height == H && frame.pitch == W * 4) {
            // The share keeps the pixels alive past the release; the pointer is then drawn into
            // that same memory.
            m_duplication->releaseFrame(index);
            *inPlace = std::shared_ptr<uint32_t>(frame.data,
                                                 reinterpret_cast<uint32_t *>(frame.data.get()));
            blendCursor(inPlace->get(), combined, rect);
            return 0;
        }
        // A frame without pixels, or one too small, is skipped, and the target keeps what it held.
        if (frame.data && frame.width >= needWidth && frame.height >= needHeight &&
            frame.pitch >= needWidth * 4) {
            copyRotated(frame.data.get(), frame.pitch, output.rotation, W, H, target, stride,
                        place.x(), place.y(), rows);
        }
        m_duplication->releaseFrame(index);
    }
    if (direct) {
        blendCursor(buffer, combined, rect);
        return 0;
    }
    // Nearest-neighbour scaling of the combined picture into the buffer,
    // keeping its aspect ratio (1:1 when both have the same size).
    const double ratio = static_cast<double>(combined.width()) / combined.height();
    unsigned targetWidth = 0;
    unsigned targetHeight = 0;
    if (ratio > 1) {
        targetWidth = static_cast<unsigned>(destinationWidth);
        targetHeight = static_cast<unsigned>(destinationWidth / ratio);
    } else {
        targetWidth = static_cast<unsigned>(destinationHeight * ratio);
        targetHeight = static_cast<unsigned>(destinationHeight);
    }
    const size_t capacity = static_cast<size_t>(destinationWidth) * destinationHeight;
    for (unsigned y = 0; y < targetHeight; ++y) {
        // The 64-bit product leaves room for large sizes, and y below targetHeight keeps sy below
        // the combined height: with 640 rows made from 1920, y = 100 reads row 300.
        const unsigned sy =
            static_cast<unsigned>(static_cast<uint64_t>(y) * combined.height() / targetHeight);
        for (unsigned x = 0; x < targetWidth; ++x) {
            const size_t at = static_cast<size_t>(y) * targetWidth + x;
            // The target can be taller than the destination: ratio 1.25 with 1280 x 720 gives 1280
            // x 1024, and copying stops once 921600 pixels are filled.
            if (at >= capacity) {
                return 0;
            }
            const unsigned sx =
                static_cast<unsigned>(static_cast<uint64_t>(x) * combined.width() / targetWidth);
            buffer[at] = m_scaledFrame[static_cast<size_t>(sy) * combined.width() + sx];
        }
    }
    return 0;
}

void DuplicationManager::blendCursor(uint32_t *buffer, const QRect &combined,
                                     const QRect &destination)
{
    if (!m_pointer || !m_drawPointer || !buffer) {
        return;
    }
    if (destination.width() == 0 || destination.height() == 0 || combined.width() == 0 ||
        combined.height() == 0) {
        LOG_DEBUG() << "Cursor param error!";
        return;
    }
    if (!m_pointer->visible) {
        return;
    }
    const DuplicationPointerShape &shape = m_pointer->shape;
    const int x = m_pointer->position.x() - combined.left();
    const int y = m_pointer->position.y() - combined.top();
    const int stride = destination.width();
    const int height = shape.type == 1 ? shape.height / 2 : shape.height;
    const QRect area = QRect(x, y, shape.width, height)
                           .intersected(QRect(0, 0, combined.width(), combined.height()))
                           .intersected(QRect(0, 0, destination.width(), destination.height()));
    for (int fy = area.top(); fy <= area.bottom() && !area.isEmpty(); ++fy) {
        const int sy = fy - y;
        for (int fx = area.left(); fx <= area.right(); ++fx) {
            const int sx = fx - x;
            uint32_t &pixel = buffer[static_cast<size_t>(fy) * stride + fx];
            if (shape.type == 1) {
                const uint8_t andByte = shape.bytes[static_cast<size_t>(sy) * shape.pitch + sx / 8];
                const uint8_t xorByte =
                    shape.bytes[static_cast<size_t>(sy + height) * shape.pitch + sx / 8];
                const uint8_t mask = static_cast<uint8_t>(0x80 >> (sx % 8));
                // AND 0 clears the colour and XOR 1 flips it: 0/0 is black, 0/1 white, 1/0 leaves
                // the pixel, 1/1 inverts it, so FF204060 becomes FFDFBF9F. The alpha byte is
                // untouched.
                pixel = (pixel & ((andByte & mask) ? 0xFFFFFFFFu : 0xFF000000u)) ^
                        ((xorByte & mask) ? 0x00FFFFFFu : 0u);
                continue;
            }
            uint32_t source;
            std::memcpy(&source,
                        shape.bytes.data() + static_cast<size_t>(sy) * shape.pitch +
                            static_cast<size_t>(sx) * 4,
                        4);
            if (shape.type == 4) {
                // Alpha 0 replaces the pixel, another alpha combines by XOR; the OR is needed
                // because FF ^ FF would leave the alpha at 0.
                pixel = (source >> 24) == 0 ? source : ((pixel ^ source) | 0xFF000000u);
            } else if (shape.type == 2) {
                const uint32_t alpha = source >> 24;
                uint32_t out = pixel & 0xFF000000u;
                for (int shift = 0; shift < 24; shift += 8) {
                    const uint32_t s = (source >> shift) & 0xFF;
                    const uint32_t d = (pixel >> shift) & 0xFF;
                    // Adding 127 rounds to the nearest value: s 200, d 100 and alpha 128 give
                    // 38427 / 255 = 150.
                    out |= ((s * alpha + d * (255 - alpha) + 127) / 255) << shift;
                }
                pixel = out;
            }
        }
    }
}
