#include "settings/desktop_hooks_mouse.h"

desktop_hooks_mouse *desktop_hooks_mouse::instance()
{
    // Lives until the process ends, as the hook would.
    static auto *hook = new desktop_hooks_mouse;
    return hook;
}

void desktop_hooks_mouse::installHook()
{
    m_installed = true;
}

void desktop_hooks_mouse::startHook()
{
    m_started = true;
}
