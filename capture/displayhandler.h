#pragma once

// One look at the display topology for the virtual monitor (by its monitor
// name, "VIZURUZ" or "Ovela", without regard to case) and whether it is part
// of the desktop. Made on the stack for each check.
class DisplayHandler
{
public:
    // False when the topology cannot be read.
    bool Init();
    bool isPresent() const { return m_present; }
    bool isActive() const { return m_active; }

private:
    bool m_present = false;
    bool m_active = false;
};
