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
