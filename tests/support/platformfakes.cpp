#include "tests/support/platformfakes.h"

bool FakeDisplayTopology::setMonitorResolution(const QString &, int width, int height)
{
    m_modesSet.append(QSize(width, height));
    return m_acceptModes;
}

std::vector<DuplicationOutput> FakeScreenDuplication::outputs()
{
    std::vector<DuplicationOutput> list;
    for (const Output &output : m_script->outputs) {
        list.push_back(output.output);
    }
    return list;
}

int32_t FakeScreenDuplication::acquireFrame(int output, int, DuplicationFrame *frame)
{
    ++m_script->acquires;
    Step step;
    if (!m_script->steps.empty()) {
        step = m_script->steps.front();
        m_script->steps.pop_front();
    }
    if (step.result < 0) {
        return step.result;
    }
    Output &source = m_script->outputs.at(static_cast<size_t>(output));
    *frame = DuplicationFrame();
    frame->data = reinterpret_cast<const uint8_t *>(source.surface.data());
    frame->pitch = source.surfaceWidth * 4;
    frame->width = source.surfaceWidth;
    frame->height = source.surfaceHeight;
    frame->format = source.format;
    frame->mouseUpdated = step.mouseUpdated;
    frame->pointerPosition = step.pointerPosition;
    frame->pointerVisible = step.pointerVisible;
    frame->shapeUpdated = step.shapeUpdated;
    frame->shape = step.shape;
    return DuplicationResult::kOk;
}

FakeScreenDuplication::Installed::Installed()
{
    std::shared_ptr<Script> shared = script;
    ScreenDuplication::setFactory(
        [shared] { return std::make_unique<FakeScreenDuplication>(shared); });
}

FakeScreenDuplication::Installed::~Installed()
{
    ScreenDuplication::setFactory({});
}

namespace
{
class FakeCursorSource : public CursorSource
{
public:
    explicit FakeCursorSource(FakeCursor *cursor) : m_cursor(cursor) {}
    bool position(QPoint *position, bool *showing) override
    {
        const CursorImage image = m_cursor->get();
        *position = image.position;
        *showing = image.showing;
        return true;
    }
    bool read(CursorImage *image) override
    {
        *image = m_cursor->get();
        return image->kind != CursorImage::Kind::None;
    }

private:
    FakeCursor *m_cursor;
};
} // namespace

FakeCursor::FakeCursor()
{
    CursorSource::setFactory([this] { return std::make_unique<FakeCursorSource>(this); });
}

FakeCursor::~FakeCursor()
{
    CursorSource::setFactory({});
}

void FakeCursor::set(const CursorImage &image)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_image = image;
}

CursorImage FakeCursor::get()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_image;
}
