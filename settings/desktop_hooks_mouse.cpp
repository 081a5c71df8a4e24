#include "settings/desktop_hooks_mouse.h"

#include "core/loghub.h"
#include "platform/rawbuttonwatch.h"

#include <QCursor>
#include <QSocketNotifier>

namespace
{
constexpr int kLeftButton = 1;
constexpr int kVirtualKeyBase = 4095;
} // namespace

desktop_hooks_mouse *desktop_hooks_mouse::instance()
{
    // Lives until the process ends, whose end closes the hook's connection:
    // a static object would outlive the event dispatcher its notifier uses.
    static auto *hook = new desktop_hooks_mouse;
    return hook;
}

desktop_hooks_mouse::~desktop_hooks_mouse()
{
    removeHook();
}

void desktop_hooks_mouse::installHook()
{
    removeHook();
    QString why;
    m_watch = RawButtonWatch::open(QString(), &why);
    if (!m_watch) {
        LOG_DEBUG() << "Set mouse hook failed" << why;
        return;
    }
    m_notifier = new QSocketNotifier(m_watch->fileDescriptor(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &desktop_hooks_mouse::readPresses);
    // Events that arrived while the connection was set up.
    readPresses();
}

void desktop_hooks_mouse::startHook()
{
    m_enabled = true;
    installHook();
}

void desktop_hooks_mouse::stopHook()
{
    m_enabled = false;
    removeHook();
}

void desktop_hooks_mouse::reportCursorPos()
{
    if (m_enabled) {
        const QPoint pos = QCursor::pos();
        emit mousePress(pos.x(), pos.y());
    }
}

void desktop_hooks_mouse::removeHook()
{
    delete m_notifier;
    m_notifier = nullptr;
    m_watch.reset();
}

void desktop_hooks_mouse::readPresses()
{
    if (!m_watch) {
        return;
    }
    // Read even while disabled, so presses do not pile up on the connection.
    const std::vector<QPoint> presses = m_watch->takePresses(kLeftButton);
    for (const QPoint &pos : presses) {
        if (!m_enabled || !m_watch) {
            return; // a slot stopped the hook
        }
        emit mousePress(pos.x(), pos.y());
    }
}

KeyboardInput hookKeyInput(int c, bool down)
{
    KeyboardInput input;
    const bool byKey = c >= kVirtualKeyBase;
    const int key = byKey ? (c - kVirtualKeyBase) & 0xFF : c & 0xFF;
    input.virtualKey = static_cast<uint16_t>(key);
    input.scanCode = static_cast<uint16_t>((key + 128) % 256);
    input.flags = (byKey ? 0u : KeyFlag::ScanCode) | (down ? 0u : KeyFlag::KeyUp);
    return input;
}

namespace
{
void sendHookKey(int c, bool down)
{
    // Made on first use, on the thread that sends (the GUI thread).
    static const std::unique_ptr<InputInjector> injector = createXTestInputInjector();
    const KeyboardInput input = hookKeyInput(c, down);
    injector->sendKeyboard(&input, 1);
}
} // namespace

void sendKeyDown(int c)
{
    sendHookKey(c, true);
}

void sendKeyEvent(int c, bool down)
{
    sendHookKey(c, down);
}

void sendKeyUp(int c)
{
    sendHookKey(c, false);
}
