#pragma once

#include "platform/cursorsource.h"
#include "platform/displaytopology.h"
#include "platform/screenduplication.h"

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

// A display topology that a test fills in; installed while it lives.
class FakeDisplayTopology : public DisplayTopology
{
public:
    FakeDisplayTopology() { DisplayTopology::setInstance(this); }
    ~FakeDisplayTopology() override { DisplayTopology::setInstance(nullptr); }

    bool query(QList<DisplayMonitor> *monitors) override
    {
        *monitors = m_monitors;
        return m_readable;
    }
    bool setMonitorResolution(const QString &deviceName, int width, int height) override;
    bool extendDesktop() override { return true; }

    QList<DisplayMonitor> m_monitors;
    bool m_readable = true;
    bool m_acceptModes = true;
    QList<QSize> m_modesSet;
};

// Duplication driven by a script: each acquire takes the next result (kOk by
// default when the script is empty). Outputs, surface formats and pointer
// shapes are the test's.
class FakeScreenDuplication : public ScreenDuplication
{
public:
    struct Output {
        DuplicationOutput output;
        int surfaceWidth = 0;
        int surfaceHeight = 0;
        std::vector<uint32_t> surface; // surfaceWidth * surfaceHeight pixels
        int format = DuplicationFormat::kB8G8R8A8;
    };
    struct Step {
        int32_t result = DuplicationResult::kOk;
        bool mouseUpdated = false;
        QPoint pointerPosition;
        bool pointerVisible = true;
        bool shapeUpdated = false;
        DuplicationPointerShape shape;
    };
    // What all fakes made by the factory share (each manager makes its own).
    struct Script {
        int32_t initResult = DuplicationResult::kOk;
        std::vector<Output> outputs;
        std::deque<Step> steps;
        int acquires = 0;
        int creations = 0;
    };

    explicit FakeScreenDuplication(std::shared_ptr<Script> script) : m_script(std::move(script))
    {
        ++m_script->creations;
    }
    int32_t initialize() override { return m_script->initResult; }
    std::vector<DuplicationOutput> outputs() override;
    int32_t acquireFrame(int output, int timeoutMs, DuplicationFrame *frame) override;
    void releaseFrame(int) override {}

    // Installs a factory making fakes over one script; removed by the guard.
    struct Installed {
        std::shared_ptr<Script> script = std::make_shared<Script>();
        Installed();
        ~Installed();
    };

private:
    std::shared_ptr<Script> m_script;
};

// A pointer that a test sets; every source made while it lives reads it.
class FakeCursor
{
public:
    FakeCursor();
    ~FakeCursor();
    void set(const CursorImage &image);
    CursorImage get();

private:
    std::mutex m_mutex;
    CursorImage m_image;
};
